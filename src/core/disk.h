// The one seam between the server and the file system: DOS semantics ("\"
// separators, case-blind names, DOS error numbers), whatever lies beneath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"

namespace zlx {

// DOS error numbers that a run can end with.
enum class DosCode : int {
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  ReadFault = 100,
  DiskFull = 101,
};

constexpr int Code(DosCode code) { return static_cast<int>(code); }

// A failed file operation; ProgramMain turns it into "Runtime error N" and exit code N.
struct DosError : std::runtime_error {
  DosError(int code, std::string path);
  int Code;
  std::string Path;
};

// Opening for reading found no ordinary file but a FIFO, a device or a
// directory, which nothing of a station's is: nothing was read and nothing
// waited for a writer. Uncaught it ends the run as access denied; callers
// that can pass the name over (a netmail entry, a member's files.bbs) do.
struct NotAFile : DosError {
  explicit NotAFile(std::string path) : DosError(zlx::Code(DosCode::AccessDenied), std::move(path)) {}
};

// One entry of a directory scan, with what a cataloguer needs of it.
enum class EntryKind { File, Directory, Other };
struct DirectoryEntry {
  std::string Name;  // as stored
  EntryKind Kind = EntryKind::Other;
  std::uint64_t Size = 0;  // bytes, for files
  DosDateTime Stamp;       // modification date, local time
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

// An advisory lock on a file, held until this object goes. The system drops
// it when the process ends in any way, so it never outlives its run.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FastDisk;

// Everything the server asks of the file system. Tests swap in a failing one.
// Paths are DOS paths: "\" or "/" separates, existing components match in any case.
class Disk {
 public:
  virtual ~Disk() = default;

  // Looking. Probe: 0 when the path exists; on failure 2 no such file, 3 a
  // directory on the path is missing, 5 denied. IsDirectory: false on any
  // failure. IsSymlink: the name itself is a symbolic link, whatever it
  // points to (a disk without links has none). None of them throws.
  virtual int Probe(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual bool IsSymlink(const std::string& path) {
    (void)path;
    return false;
  }
  // The DOS error number that creating or appending to path would fail with
  // (0 when it would succeed), found without opening anything: 3 when its
  // directory is missing, 5 for a directory or a file that may not be written.
  virtual int ProbeWrite(const std::string& path);

  // Files. OpenRead throws DosError when the file cannot be opened, NotAFile
  // when the name is no ordinary file.
  virtual std::unique_ptr<ReadHandle> OpenRead(const std::string& path) = 0;
  // Creates (replacing) or appends; a name that exists in another case is
  // reused. Creating never writes through a symbolic link nor waits on a
  // FIFO: a link or FIFO in the name's place is removed and a file made
  // there (appending follows a link, as a sysop may keep a log elsewhere,
  // and fails at once on a FIFO nobody reads). Throws DosError when it cannot.
  virtual std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) = 0;
  // Creates a file that does not exist yet, in one step, and opens it for
  // writing; nullptr when a file of that name (in any case) is there, as
  // another program may just have written it. Throws DosError when it cannot.
  virtual std::unique_ptr<WriteHandle> OpenNew(const std::string& path) = 0;
  // OpenNew and a close, as other programs' flags are taken: false when a
  // file of that name is there. (Not an operation of its own.)
  bool CreateNew(const std::string& path);
  // Throws DosError when the file cannot be deleted.
  virtual void Remove(const std::string& path) = 0;
  // Renames in one step, replacing an existing target; throws DosError when it cannot.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Renames in one step only when no file of the target's name (in any case)
  // exists; false, and nothing changed, when one does. Throws DosError when
  // it cannot.
  virtual bool RenameNew(const std::string& from, const std::string& to) = 0;
  // Takes an exclusive lock on path (created empty when missing; a symbolic
  // link or FIFO in its place is removed first, never followed) without
  // waiting; nullptr when another process holds it. Throws DosError when the
  // file cannot be made or locked.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& path) = 0;
  // The modification date; nothing when the file has none or cannot be asked.
  virtual std::optional<DosDateTime> GetStamp(const std::string& path) = 0;
  // Failure to set a stamp is not reported.
  virtual void SetStamp(const std::string& path, const DosDateTime& stamp) = 0;

  // Directories. Making or removing one throws DosError when it cannot; one
  // that still holds anything stays and raises DosError 5, as under DOS.
  virtual void MakeDirectory(const std::string& path) = 0;
  virtual void RemoveDirectory(const std::string& path) = 0;
  // Names of the ordinary files in dir whose extension equals ext in any case
  // (ext without the dot). A missing or unreadable directory gives none.
  virtual std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) = 0;
  // Every entry of a directory but "." and "..", in no particular order, in
  // one pass (a member node's areas hold many thousands of files). A
  // directory that cannot be opened raises DosError (3 missing, 5 denied); an
  // entry that vanishes or cannot be examined comes back as Other.
  virtual std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) = 0;

  // Durability: makes what was done to path last over a power cut. For a
  // file, its data written to the medium; for a directory, the names
  // created, renamed and removed in it. A commit's data is flushed before
  // its rename and its directory after it, so that a power cut never leaves
  // a half-written file under a name other programs read, nor a commit that
  // later steps relied on undone. Every disk says what it is for it (one in
  // memory has nothing to flush; a test disk may record it), so that no disk
  // passing calls on drops it unseen. Throws DosError when the flush fails.
  virtual void Flush(const std::string& path) = 0;

  // What this disk does faster than the operations above (core/fast_disk.h);
  // nullptr when nothing, and every caller then takes the plain path.
  virtual FastDisk* Fast() { return nullptr; }
};

// Joins a directory setting and a file name with exactly one "\".
std::string JoinPath(std::string_view dir, std::string_view name);

// The one test of whether a file exists: true for DOS errors 2, 3 and 5.
bool FileMissing(Disk& disk, const std::string& path);

}  // namespace zlx
