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

// The bytes of a whole file, read-only, held until this object goes. They
// stay as they were when the view was made while the file is renamed or
// removed (a mapped file's pages outlive its name).
class FileView {
 public:
  virtual ~FileView() = default;
  virtual std::string_view Bytes() const = 0;
  // The bytes from offset `from` up to `before` will not be looked at again:
  // a mapped view lets their pages go, so that a long list read from end to
  // end (or in pieces side by side) holds only a stretch of itself in
  // memory. They stay readable.
  virtual void Release(std::size_t from, std::size_t before) {
    (void)from;
    (void)before;
  }
  // Throws DosError (a read fault) when some of the bytes could not be read
  // while they were looked at (the disk failed under a mapped file, or the
  // file was cut short meanwhile): what was seen of them is not the file.
  // Asked once the bytes have been used.
  virtual void Check() const {}
};

// An advisory lock on a file, held until this object goes. The system drops
// it when the process ends in any way, so it never outlives its run.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Everything the server asks of the file system. Tests swap in a failing one.
// Paths are DOS paths: "\" or "/" separates, existing components match in any case.
class Disk {
 public:
  virtual ~Disk() = default;
  // 0 when the path exists; on failure 2 no such file, 3 a directory on the
  // path is missing, 5 denied. Never throws.
  virtual int Probe(const std::string& path) = 0;
  // False on failure, a missing path included. Never throws.
  virtual bool IsDirectory(const std::string& path) = 0;
  // True when the name itself is a symbolic link, whatever it points to.
  // Never throws. (A disk without links has none.)
  virtual bool IsSymlink(const std::string& path) {
    (void)path;
    return false;
  }
  // Throws DosError when the file cannot be opened, NotAFile when the name
  // is no ordinary file.
  virtual std::unique_ptr<ReadHandle> OpenRead(const std::string& path) = 0;
  // Creates (replacing) or appends; a name that exists in another case is
  // reused. Creating never writes through a symbolic link nor waits on a
  // FIFO: a link or FIFO in the name's place is removed and a file made
  // there (appending follows a link, as a sysop may keep a log
  // elsewhere, and fails at once on a FIFO nobody reads). Throws DosError
  // when it cannot.
  virtual std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) = 0;
  // Creates an empty file in one step unless a file of that name exists (in
  // any case): false then. Other programs' flags are taken this way. Throws
  // DosError when it cannot for another reason.
  // (OpenNew and a close: not an operation of its own.)
  bool CreateNew(const std::string& path);
  // Creates a file that does not exist yet, in one step, and opens it for
  // writing; nullptr when a file of that name (in any case) is there, as
  // another program may just have written it. Throws DosError when it cannot.
  virtual std::unique_ptr<WriteHandle> OpenNew(const std::string& path) = 0;
  // Throws DosError when the file cannot be deleted.
  virtual void Remove(const std::string& path) = 0;
  // Renames in one step, replacing an existing target; throws DosError when it cannot.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Renames in one step only when no file of the target's name (in any case)
  // exists; false, and nothing changed, when one does. Throws DosError when
  // it cannot.
  virtual bool RenameNew(const std::string& from, const std::string& to) = 0;
  // Takes an exclusive lock on path (created empty when missing; a symbolic
  // link or FIFO in its place is removed first, never followed) without waiting; nullptr when another process holds it. Throws DosError when the
  // file cannot be made or locked.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& path) = 0;
  // Throws DosError when the directory cannot be made.
  virtual void MakeDirectory(const std::string& path) = 0;
  // Removes an empty directory; one that still holds anything stays and
  // raises DosError 5, as under DOS. Throws DosError when it cannot.
  virtual void RemoveDirectory(const std::string& path) = 0;
  // Names of the ordinary files in dir whose extension equals ext in any case
  // (ext without the dot). A missing or unreadable directory gives none.
  virtual std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) = 0;
  // Every entry of a directory but "." and "..", in no particular order, in
  // one pass (a member node's areas hold many thousands of files). A
  // directory that cannot be opened raises DosError (3 missing, 5 denied); an
  // entry that vanishes or cannot be examined comes back as Other.
  virtual std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) = 0;
  // The modification date; nothing when the file has none or cannot be asked.
  virtual std::optional<DosDateTime> GetStamp(const std::string& path) = 0;
  // Failure to set a stamp is not reported.
  virtual void SetStamp(const std::string& path, const DosDateTime& stamp) = 0;
  // The DOS error number that creating or appending to path would fail with
  // (0 when it would succeed), found without opening anything: 3 when its
  // directory is missing, 5 for a directory or a file that may not be written.
  virtual int ProbeWrite(const std::string& path);
  // Moves a file into another directory in one step, replacing a file of
  // the target's name and keeping the date: true when done; false, with
  // nothing changed, when this disk cannot (the directories lie on different
  // file systems) and the caller copies instead. Throws DosError when the
  // move fails for another reason.
  virtual bool MoveFile(const std::string& from, const std::string& to);
  // Gives an existing file a second name (a hard link), replacing nothing:
  // true when done; false, with nothing changed, when this disk cannot (no
  // links on that file system, or another file system) and the caller
  // writes the file itself. Throws DosError when it fails for another reason.
  virtual bool LinkFile(const std::string& from, const std::string& to);
  // Swaps the names of two existing entries (two directories, as a new
  // site and the one it replaces) in one step, so that neither name is ever
  // missing: true when done; false, with nothing changed, when this disk or
  // its file system cannot swap in one step and the caller renames in two.
  // Throws DosError when the swap fails for another reason.
  virtual bool Exchange(const std::string& first, const std::string& second);
  // Makes what was done to path durable: for a file, its data written to
  // the medium; for a directory, the names created, renamed and removed in
  // it. A commit's data is flushed before its rename and its directory
  // after it, so that a power cut never leaves a half-written file under a
  // name other programs read, nor a commit that later steps relied on
  // undone. A disk that has nothing to flush (memory) does nothing. Throws
  // DosError when the flush fails.
  virtual void Flush(const std::string& path) { (void)path; }
  // Makes everything written on the file system that holds path durable at
  // once: for thousands of files (the parts of a long reply), one flush in
  // place of one each. Throws DosError when the flush fails.
  virtual void FlushFileSystem(const std::string& path) { (void)path; }
  // True when several threads may call this disk at once, its own state
  // guarded within; the callers of a disk that is not take their turns.
  virtual bool SharedByThreads() const { return false; }
  // The whole file as one read-only view, mapped where the system can and
  // read otherwise; this one reads it through OpenRead. Throws DosError as
  // opening and reading the file do.
  virtual std::unique_ptr<FileView> ViewFile(const std::string& path);
  // Copies the next `bytes` of from onto the end of to, as reading them and
  // writing them would, but inside the system where it can (no pass through
  // this process's memory); this one reads and writes through a buffer.
  // Gives the bytes copied: fewer only when from ends first. Throws DosError
  // as the reads and writes do. The handles are not the disk's to lock.
  virtual std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to);
};

// AppendFrom through a buffer: what a disk does when the system cannot copy.
std::uint64_t CopyThroughBuffer(ReadHandle& from, std::uint64_t bytes, WriteHandle& to);

// The rest of an open file read into memory, as a view. Throws DosError as
// the reads do.
std::unique_ptr<FileView> ViewByReading(ReadHandle& in);

// Joins a directory setting and a file name with exactly one "\".
std::string JoinPath(std::string_view dir, std::string_view name);

// The one test of whether a file exists: true for DOS errors 2, 3 and 5.
bool FileMissing(Disk& disk, const std::string& path);

}  // namespace zlx
