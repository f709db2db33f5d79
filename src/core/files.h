// Buffered files over the disk seam: byte reader, line writer, DOS text-line
// reader, replace-in-one-step file, and the byte-exact copy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

// Buffered byte reader over a file.
class InFile {
 public:
  InFile(Disk& disk, const std::string& path);
  // The next byte (0..255), or -1 at the end of the file.
  int Get() {
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  // Reads exactly n bytes or fewer at the end; returns what was read.
  std::string ReadBytes(std::size_t n);
  // The bytes buffered from the current position on, reading more when none
  // are left; empty at the end of the file. Skip(n) takes n of them.
  std::string_view Buffered() {
    if (pos_ == len_ && !Fill()) return {};
    return std::string_view(buffer_.get() + pos_, len_ - pos_);
  }
  void Skip(std::size_t n) { pos_ += n; }
  const std::string& Path() const { return path_; }

 private:
  bool Fill();
  std::unique_ptr<ReadHandle> handle_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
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
// name beside it, renamed over it by Commit(). Dropped unless committed.
class AsideFile {
 public:
  AsideFile(Disk& disk, std::string path, std::string tempPath);
  ~AsideFile();
  OutFile& Out() { return out_; }
  void Commit();

 private:
  Disk& disk_;
  std::string path_, temp_;
  OutFile out_;
  bool done_ = false;
};

}  // namespace zlx
