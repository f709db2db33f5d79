// The finished parts of a long reply written under their temporary names on
// threads of their own, while the run's thread goes on searching and
// building the next parts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk.h"
#include "core/workers.h"

namespace zlx {

// The most writers a reply has, each with a directory of its own.
inline constexpr unsigned kMostPartWriters = 8;

// The k-th writer's directory (k from 1) inside the netmail directory,
// zandrwK.$$$: parts created in directories of their own do not wait on each
// other for the lock of the one netmail directory, and a rename brings each
// into it. Mailers and tossers pass over it (no *.msg); a run cut short
// leaves it, and the next removes it.
std::string PartsDirectory(const std::string& netmailPath, unsigned k);
// Removes such a directory once it is empty; one that still holds anything
// (another program's file under a part's name) stays, and the next run
// tries again. Never throws.
void RemovePartsDirectory(Disk& disk, const std::string& dir);

// Creates temp, which must not exist yet, and writes bytes into it: false,
// with nothing written, when a file of that name is there already (another
// program's). Throws DosError as creating and writing do.
bool WriteUnplacedPart(Disk& disk, const std::string& temp, std::string_view bytes);

// A part whose temporary name another program had taken: its bytes wait for
// the run's thread to write them under another name.
struct RefusedPart {
  std::size_t Index = 0;  // the order it was handed in
  std::string Bytes;
};

// The writers of a long reply's parts: one per processor, up to eight (the
// search is over while they write, and each creates its parts in a
// directory of its own; more gained nothing); none on one processor, where
// the run's own thread writes them.
constexpr unsigned ReplyWritersFor(unsigned processors) {
  return processors >= kMostPartWriters ? kMostPartWriters : processors >= 2 ? processors : 0;
}

// The writers of one reply. The disk must be shared by threads. Each part
// is created with a name of its own, so the writers wait on each other only
// in the system, never on the run.
class PartWriters {
 public:
  // threads: how many write side by side (at least 1).
  PartWriters(Disk& disk, unsigned threads);
  // Stops the writers (as Stop does).
  ~PartWriters();
  PartWriters(const PartWriters&) = delete;
  PartWriters& operator=(const PartWriters&) = delete;

  // Hands over the part of the given index; waits while kInFlight parts are
  // handed over and not yet taken back, so that a reply of thousands of
  // parts never holds more than a few. Raises a writer's fault once the parts before it are taken.
  void Write(std::size_t index, std::string temp, std::string bytes);
  // Removes a file beside the parts, in turn with them; a failure is raised
  // as a writer's. Dropped, like the parts, when the writers are stopped.
  void Remove(std::string path);
  // Waits until every part is written; raises the first error a writer met.
  // Returns the parts whose names were taken.
  std::vector<RefusedPart> Finish();
  // Waits for the part each writer is at and drops the rest, for a reply
  // given up half-way. Returns the indexes of the parts that were not
  // written, dropped or found taken: a file of such a name is not the
  // reply's to remove.
  std::vector<std::size_t> Stop();
  // False when no thread could be started: the caller writes the parts.
  bool Started() const { return workers_.Threads() > 0; }
  // The memory of a part written, for the next part to use (empty when
  // there is none): taking and giving back 16 KB a part on several threads
  // held them up on the memory allocator's lock.
  std::string Room();

  static constexpr std::size_t kWaiting = 32;
  // Parts handed over and not yet taken back, written or not: room for
  // kWaiting to wait behind a slow one (a result file of megabytes removed)
  // while the writers go on with the others.
  static constexpr std::size_t kInFlight = 2 * kWaiting + kMostPartWriters;
  // A writer is woken once this many parts wait (or at the reply's end):
  // a wake per part cost the run's thread more than the writing gained.
  static constexpr std::size_t kWakeAt = 4;

 private:
  struct Part {
    std::size_t Index = 0;
    std::string Temp;  // or the file to remove
    std::string Bytes;
    bool Removal = false;
  };
  // What came of a part: its bytes back, to be written elsewhere when its
  // name was taken or their memory used again.
  struct Written {
    std::size_t Index = 0;
    bool Refused = false;
    std::string Bytes;
  };
  // Takes the oldest part handed over that is not yet taken.
  void TakeOne();
  void MakeRoom();

  std::vector<RefusedPart> refused_;
  std::vector<std::string> rooms_;  // the memory of parts written
  Written taken_;
  std::size_t inFlight_ = 0;  // handed over, not yet taken back
  Workers<Part, Written> workers_;  // last: stopped before the rest is gone
};

}  // namespace zlx
