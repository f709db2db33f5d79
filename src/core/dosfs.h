// The platform layer: DOS file semantics on a POSIX file system.
// "\" separates path components, existing names resolve without regard to case,
// and every failed operation raises one DosError carrying a DOS error number.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace zlx {

// DOS error numbers that a run can end with.
enum DosCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadFault = 100,
  kDiskFull = 101,
};

// A failed file operation; main() turns it into "Runtime error N" and exit code N.
struct DosError : std::runtime_error {
  DosError(int code, std::string path);
  int Code;
  std::string Path;
};

// The DOS error number for a failed POSIX call (errno); writing tells a failed
// write (EIO is then a disk-full error) from a failed read.
int DosErrorCode(int err, bool writing);

// A date and time of day, local time, four-digit year.
struct DosDateTime {
  int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const DosDateTime&) const = default;
};

class ReadHandle {
 public:
  virtual ~ReadHandle() = default;
  // Reads up to n bytes; returns 0 at the end of the file. Throws DosError.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
};

class WriteHandle {
 public:
  virtual ~WriteHandle() = default;
  virtual void Write(const char* data, std::size_t n) = 0;  // throws DosError
  virtual void Close() = 0;                                  // throws DosError
};

// Everything the server asks of the file system. Tests swap in a failing one.
class Disk {
 public:
  virtual ~Disk() = default;
  // 0 when the path exists; 2 no such file, 3 a directory on the path is missing, 5 denied.
  virtual int Probe(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual std::unique_ptr<ReadHandle> OpenRead(const std::string& path) = 0;
  // Creates (replacing) or appends; a name that exists in another case is reused.
  virtual std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) = 0;
  virtual void Remove(const std::string& path) = 0;
  // Renames in one step, replacing an existing target.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual void MakeDirectory(const std::string& path) = 0;
  // Removes an empty directory; one that still holds anything stays (error 5).
  virtual void RemoveDirectory(const std::string& path) = 0;
  // Names of the ordinary files in dir whose extension equals ext in any case
  // (ext without the dot). A missing directory gives none.
  virtual std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) = 0;
  virtual std::optional<DosDateTime> GetStamp(const std::string& path) = 0;
  // Failure to set a stamp is not reported.
  virtual void SetStamp(const std::string& path, const DosDateTime& stamp) = 0;
};

// The real file system. Relative paths are taken below root (the current
// directory when root is empty).
class RealDisk : public Disk {
 public:
  explicit RealDisk(std::string root = "");
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override;
  std::optional<DosDateTime> GetStamp(const std::string& path) override;
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;

  // The host path a DOS path resolves to (for messages and tests).
  std::string HostPath(const std::string& path) const;

 private:
  // The names of one directory by their upper-case form, so that resolving a
  // name that does not exist as written costs no directory scan each time
  // (a request with thousands of searches creates thousands of files). Valid
  // while the directory's modification time is the one recorded; the
  // server's own changes are entered as it makes them.
  struct DirectoryNames {
    struct timespec Modified {};
    std::unordered_map<std::string, std::string> ByUpperName;
  };
  std::string FindCaseBlind(const std::string& dir, const std::string& name) const;
  void NoteCreated(const std::string& hostPath) const;
  void NoteRemoved(const std::string& hostPath) const;
  std::string root_;
  mutable std::unordered_map<std::string, DirectoryNames> names_;
};

// Joins a directory setting and a file name with exactly one "\".
std::string JoinPath(std::string_view dir, std::string_view name);

// The one test of whether a file exists: true for DOS errors 2, 3 and 5.
bool FileMissing(Disk& disk, const std::string& path);

// yymmdd of a date, year modulo 100; always six characters.
std::string FileDateText(const DosDateTime& stamp);
// FileDateText of a file's modification date; empty when it has none.
std::string FileDateText(Disk& disk, const std::string& path);

// Byte-exact copy that keeps the source's modification date.
void CopyFile(Disk& disk, const std::string& source, const std::string& destination);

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

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  void Flush();
  std::unique_ptr<WriteHandle> handle_;
  std::string buffer_;
};

// Reads a text file by the DOS rules: a line ends at CR (an LF right after it
// is skipped) or at a lone LF, since sysops on Unix write LF-only files; a line
// is cut at 255 characters; Ctrl-Z or the end of the file ends the file.
class TextReader {
 public:
  TextReader(Disk& disk, const std::string& path) : in_(disk, path) {}
  bool ReadLine(std::string& line);

 private:
  InFile in_;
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
