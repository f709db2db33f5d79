// A disk that keeps the journal of every change made through it and which
// flush made each one last, and builds from it the disk a power cut would
// leave at any point of a run: the crash explorer's disk.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/fast_disk.h"
#include "support/memory_disk.h"

namespace zlx::test {

// Every change is done at once on a memory disk (what the run itself sees)
// and written down. What a power cut keeps is modelled on a POSIX file
// system that orders nothing it was not asked to flush:
//  - a file's data (its whole content after a write, a truncation or a
//    stamp) lasts once the file is flushed after it;
//  - a name made, removed or renamed lasts once the directory it is in
//    (for a rename, the one it lands in) is flushed after it;
//  - anything not yet lasting may be lost, on its own or with others, and
//    a later change may last while an earlier one is lost (reordering).
// A lost change leaves what was there before it: a file's earlier content
// (a half-written file), a name that is not there, a rename not made.
//
// Of the fast operations it offers only the flush of the whole file system,
// which it records as the one change that makes everything before it last;
// the rest decline, and the run takes the plain paths.
class PowerCutDisk : public Disk, private FastDisk {
 public:
  explicit PowerCutDisk(const MemoryDisk& start);

  // The changes made so far, flushes included.
  std::size_t Changes() const { return changes_.size(); }
  // Of the first `done` changes, those no later flush among them made
  // lasting, in order.
  std::vector<std::size_t> Unflushed(std::size_t done) const;
  // The disk a power cut right after the first `done` changes leaves when
  // the changes in `lost` (all of them unflushed) did not reach the medium.
  MemoryDisk After(std::size_t done, const std::set<std::size_t>& lost) const;
  // The number of the first change that removed path (a case-blind DOS
  // path); Changes() when none did.
  std::size_t FirstRemovalOf(const std::string& path) const;
  // The names and directories the disk After() would give, with a hash of
  // each file's bytes and date: alike for two crash states when their disks
  // are, so that a state is run on once. Cheap: each writing of a file was
  // hashed once, when it was made.
  std::string Fingerprint(std::size_t done, const std::set<std::size_t>& lost) const;

  int Probe(const std::string& path) override { return live_.Probe(path); }
  bool IsDirectory(const std::string& path) override { return live_.IsDirectory(path); }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override { return live_.OpenRead(path); }
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override {
    return live_.ListFiles(dir, ext);
  }
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override { return live_.ScanDirectory(dir); }
  std::optional<DosDateTime> GetStamp(const std::string& path) override { return live_.GetStamp(path); }
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;
  void Flush(const std::string& path) override;
  FastDisk* Fast() override { return this; }
  // Everything done so far lasts (the memory disk is one file system).
  bool FlushFileSystem(const std::string& path) override;

  // Called by the write handles: the file's content after a write.
  void NoteContent(int inode, const std::string& path);

 private:
  enum class Kind { Content, Link, Unlink, Rename, MakeDir, RemoveDir, Flush };
  struct Change {
    Kind What = Kind::Flush;
    int Inode = 0;          // the file changed, linked, unlinked or renamed; flushed (0: a directory)
    std::string Key, Name;  // the path (case-blind key, name as written)
    std::string ToKey, ToName;  // a rename's target
    std::string Dir;        // the directory whose flush makes a name change last; a flushed directory
    std::string Bytes;      // Content: the whole file after the change
    DosDateTime Stamp;
    std::size_t Print = 0;  // Content: a hash of the bytes and the stamp
    bool Everything = false;  // a flush of the whole file system
  };
  struct Entry {
    std::string Name;
    int Inode = 0;
  };
  // A state of the medium: the names, the directories, and for each file
  // the change whose content it holds (kStart: as the station began).
  static constexpr std::size_t kStart = static_cast<std::size_t>(-1);
  struct State {
    std::map<std::string, Entry> Names;
    std::map<std::string, std::string> Dirs;  // key -> name
    std::map<int, std::size_t> Content;
  };
  // The state after the first `done` changes but those lost. The changes
  // before the first unflushed one last in every crash state of a point:
  // that state is kept and built on (points only move forward).
  State Replay(std::size_t done, const std::set<std::size_t>& lost) const;
  void Apply(State& state, std::size_t change) const;
  static Change Made(Kind what, int inode, std::string key, std::string name);
  static std::string Key(const std::string& path);
  static std::string Parent(const std::string& key);
  std::unique_ptr<WriteHandle> Track(std::unique_ptr<WriteHandle> inner, const std::string& path, bool created);
  void NoteLink(const std::string& path);
  bool Lasting(std::size_t change, std::size_t flush) const;

  MemoryDisk live_;
  // The starting station, as a power cut at the first moment leaves it.
  State start_;
  std::map<int, std::string> startBytes_;
  std::map<int, DosDateTime> startStamps_;
  std::map<int, std::size_t> startPrints_;
  // The state every crash state from change baseAt_ on shares.
  mutable State base_;
  mutable std::size_t baseAt_ = 0;
  // What the live disk's names stand for now.
  std::map<std::string, int> inodes_;
  int nextInode_ = 1;
  std::vector<Change> changes_;
};

}  // namespace zlx::test
