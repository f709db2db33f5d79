// Buffered files over the disk seam: byte reader, line writer, DOS text-line
// reader, replace-in-one-step file, and the byte-exact copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk.h"

namespace zlx {

// FileDateText of a file's modification date; empty when it has none.
std::string FileDateText(Disk& disk, const std::string& path);
// A file's full modification date and time as text ("-" when it has none),
// to tell a file from another that later takes its name.
std::string FileStampText(Disk& disk, const std::string& path);

// Byte-exact copy that keeps the source's modification date.
void CopyFile(Disk& disk, const std::string& source, const std::string& destination);
// Removes what a failed operation left of its temporary file, on the way out
// of that failure: a second failure is not reported, since the first one is.
void RemoveLeftover(Disk& disk, const std::string& temp);

// The directory a path lies in, "." for a bare name: what is flushed after
// a name in it was made, renamed or removed.
std::string DirectoryOf(const std::string& path);
// Renames temp over path and makes it last: temp's data flushed before the
// rename, the directory's names after it.
void RenameDurably(Disk& disk, const std::string& temp, const std::string& path);

// A finished message still under its temporary name, and the number it is
// meant to get.
struct UnplacedMessage {
  std::string Temp;
  int16_t Number = 0;
};

// One change of a unit of work that waits for the unit's commit record
// and is done, in order, when the record is rolled forward: each is done
// only while its source is still there (and, where a stamp is given, is
// still the file of that date: not another that took its name meanwhile),
// so that doing it again after a cut changes nothing.
enum class HeldStepKind {
  Replace,  // From (a whole new file the unit made) renamed over To
  Rename,   // From (a file the unit found, as a list set aside) renamed to To
  Move,     // a list filed: From moved to To, or copied through Via
  Remove,   // From removed
};
struct HeldStep {
  HeldStepKind Kind = HeldStepKind::Replace;
  std::string From, To, Via;
  std::string Stamp;  // FileStampText of the file the step acts on; empty: any
};

// What a unit of work (a reply with what its commands did, a list taken in
// with its response, the maintenance with its messages) has made ready
// under temporary names, every byte of it flushed: nothing of it counts
// until its commit record is written, and then all of it does.
struct HeldChanges {
  std::vector<UnplacedMessage> Messages;
  std::vector<HeldStep> Steps;
  // The file that holds what path holds within this unit: the replacement
  // made ready for it, when one is, else path itself.
  std::string Current(const std::string& path) const;
  // Takes a step, in place of one for the same target made earlier in the
  // unit (a file rewritten twice goes in once, as last written).
  void Hold(HeldStep step);
};

// Buffered byte reader over a file, or over bytes already in memory.
class InFile {
 public:
  InFile(Disk& disk, const std::string& path);
  // Reads bytes held elsewhere, which must outlive the reader, in place.
  explicit InFile(std::string_view bytes);
  // The next byte (0..255), or -1 at the end of the file.
  int Get() {
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(data_[pos_++]);
  }
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }
  // Reads exactly n bytes or fewer at the end; returns what was read.
  std::string ReadBytes(std::size_t n);
  // The bytes buffered from the current position on, reading more when none
  // are left; empty at the end of the file. Skip(n) takes n of them.
  std::string_view Buffered() {
    if (pos_ == len_ && !Fill()) return {};
    return std::string_view(data_ + pos_, len_ - pos_);
  }
  void Skip(std::size_t n) { pos_ += n; }
  const std::string& Path() const { return path_; }

 private:
  bool Fill();
  std::unique_ptr<ReadHandle> handle_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;  // buffer_, or the bytes in memory
  std::size_t pos_ = 0, len_ = 0;
};

// Buffered writer; Close() reports a failed flush or close as a DosError.
class OutFile {
 public:
  OutFile(Disk& disk, const std::string& path, bool append = false);
  // Writes through a handle already open (as CreateNew gives it).
  explicit OutFile(std::unique_ptr<WriteHandle> handle);
  // Holds everything written in memory, for bytes that go to disk elsewhere
  // once they are complete (TakeHeld); room is memory to use again.
  explicit OutFile(std::string room = std::string());
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  void Put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void Write(std::string_view text);
  void Line(std::string_view text);  // text and CR LF
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // What a file held in memory has taken, all of it; it is empty after.
  std::string TakeHeld() { return std::move(buffer_); }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  void Flush();
  std::unique_ptr<WriteHandle> handle_;
  std::string buffer_;
};

// Reads a text file by the DOS rules: a line ends at CR (an LF right after it
// is skipped) or at a lone LF, since sysops on Unix write LF-only files; a line
// is cut at 255 characters (or the bound given); Ctrl-Z or the end of the file ends the file.
class TextReader {
 public:
  // longest: how much of a line is kept; the rest of a longer line is skipped.
  TextReader(Disk& disk, const std::string& path, std::size_t longest = 255)
      : in_(disk, path), longest_(longest) {}
  bool ReadLine(std::string& line);

 private:
  InFile in_;
  std::size_t longest_;
  bool ended_ = false;
};

// A file that replaces an older one in one step: written under a temporary
// name beside it, renamed over it by Commit(), durably. Within a unit of
// work (held given) Commit flushes it and leaves the rename to the unit's
// commit record. Dropped unless committed.
class AsideFile {
 public:
  AsideFile(Disk& disk, std::string path, std::string tempPath, HeldChanges* held = nullptr);
  ~AsideFile();
  OutFile& Out() { return out_; }
  void Commit();

 private:
  Disk& disk_;
  std::string path_, temp_;
  HeldChanges* held_;
  OutFile out_;
  bool done_ = false;
};

}  // namespace zlx
