// The real disk's speed, optional beside the seam: a disk offers it through
// Disk::Fast() or offers none, and every caller keeps the plain path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/disk.h"

namespace zlx {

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

// What the system's disk does faster than the plain seam: a whole file
// mapped, a file moved or linked in one step, two names swapped, a copy
// inside the kernel, one flush of a whole file system, its calls taken by
// several threads at once. Each operation may decline (the answer each one
// names), and its caller then does the same the plain way; declining
// changes nothing on the disk. Paths are DOS paths, as on the seam.
class FastDisk {
 public:
  // True when several threads may call this disk at once, its plain
  // operations and these, its own state guarded within; the callers of a
  // disk that is not take their turns (core/locked_disk.h).
  virtual bool SharedByThreads() const { return false; }
  // The whole file as one read-only view, mapped where the system can;
  // nullptr to decline (the caller reads the file). Throws DosError as
  // opening and reading the file do.
  virtual std::unique_ptr<FileView> ViewFile(const std::string& path) {
    (void)path;
    return nullptr;
  }
  // Moves a file into another directory in one step, replacing a file of
  // the target's name and keeping the date; false to decline (the
  // directories lie on different file systems: the caller copies). Throws
  // DosError when the move fails for another reason.
  virtual bool MoveFile(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return false;
  }
  // Gives an existing file a second name (a hard link), replacing nothing;
  // false to decline (no links there: the caller writes the file itself).
  // Throws DosError when it fails for another reason.
  virtual bool LinkFile(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return false;
  }
  // Swaps the names of two existing entries (a new site and the one it
  // replaces) in one step, so that neither name is ever missing; false to
  // decline (the caller renames in two). Throws DosError when the swap
  // fails for another reason.
  virtual bool Exchange(const std::string& first, const std::string& second) {
    (void)first;
    (void)second;
    return false;
  }
  // Copies the next `bytes` of from onto the end of to, as reading and
  // writing them would, inside the system where it can (no pass through
  // this process's memory), through a buffer where it cannot. Gives the
  // bytes copied: fewer only when from ends first. Throws DosError as the
  // reads and writes do. The handles are not the disk's to lock.
  virtual std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to);
  // Makes everything written on the file system that holds path durable at
  // once: for thousands of files (the parts of a long reply), one flush in
  // place of one each (Disk::Flush). False to decline (the caller flushes
  // each). Throws DosError when the flush fails.
  virtual bool FlushFileSystem(const std::string& path) {
    (void)path;
    return false;
  }

 protected:
  ~FastDisk() = default;  // never owned through this interface
};

// The whole file as one view: the disk's own where it offers one, else read
// through OpenRead. Throws DosError as opening and reading the file do.
std::unique_ptr<FileView> ViewFile(Disk& disk, const std::string& path);

// FastDisk::AppendFrom where the disk offers it, else through a buffer.
std::uint64_t AppendFrom(Disk& disk, ReadHandle& from, std::uint64_t bytes, WriteHandle& to);

// True when several threads may call the disk at once.
bool SharedByThreads(Disk& disk);

// A copy through a buffer: what a disk does when the system cannot copy.
std::uint64_t CopyThroughBuffer(ReadHandle& from, std::uint64_t bytes, WriteHandle& to);

// The rest of an open file read into memory, as a view. Throws DosError as
// the reads do.
std::unique_ptr<FileView> ViewByReading(ReadHandle& in);

}  // namespace zlx
