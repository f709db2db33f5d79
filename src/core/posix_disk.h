// The real file system: DOS paths on POSIX, with a cache of directory names
// so that case-blind lookups stay cheap.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/disk.h"
#include "core/fast_disk.h"

namespace zlx {

// The DOS error number for a failed POSIX call (errno); writing tells a failed
// write (EIO is then a disk-full error) from a failed read.
int DosErrorCode(int err, bool writing);

// The real file system. Relative paths are taken below root (the current
// directory when root is empty). It offers every fast operation, and threads
// share it without taking turns: the name caches below are guarded, and
// every call outside them is the system's own. Nothing derives from it, so
// that this holds of every RealDisk; a test that changes what it does wraps
// it (tests/support/faulty_disk.h).
class RealDisk final : public Disk, public FastDisk {
 public:
  explicit RealDisk(std::string root = "");
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool IsSymlink(const std::string& path) override;
  int ProbeWrite(const std::string& path) override;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  std::optional<DosDateTime> GetStamp(const std::string& path) override;
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override;
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override;
  void Flush(const std::string& path) override;
  FastDisk* Fast() override { return this; }

  // The fast operations (core/fast_disk.h). A view is mapped, guarded
  // against a file that cannot be read under it (see posix_disk.cpp).
  bool SharedByThreads() const override { return true; }
  std::unique_ptr<FileView> ViewFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& from, const std::string& to) override;
  bool Exchange(const std::string& first, const std::string& second) override;
  std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) override;
  bool FlushFileSystem(const std::string& path) override;

  // Off for a station whose disk keeps nothing over a power cut (a RAM
  // disk), where a flush only costs time: flushing then does nothing.
  void SetFlushing(bool on);

  // The host path a DOS path resolves to (for messages and tests).
  std::string HostPath(const std::string& path) const;

 private:
  // The names of one directory by their upper-case form, so that resolving a
  // name that does not exist as written costs no directory scan each time
  // (a request with thousands of searches creates thousands of files). Valid
  // while the directory's modification time is the one recorded; the
  // server's own changes are entered as it makes them. Ambiguous when two
  // names differ only in case (written by a program that is not DOS-minded).
  struct DirectoryNames {
    struct timespec Modified {};
    std::unordered_map<std::string, std::string> ByUpperName;
    bool Ambiguous = false;
  };
  // How the last name of a path is taken: as written (the call that uses it
  // shows whether it is there) or matched against the directory's names.
  enum class NameMatch { AsWritten, AnyCase };
  std::string Resolve(const std::string& path, NameMatch match) const;
  std::string HostDirectory(const std::string& dir) const;
  std::string WalkPath(const std::string& slashed, bool& complete) const;
  void ForgetDirectoryOf(const std::string& path) const;
  void ForgetDirectoriesUnder(const std::string& hostPath) const;
  void ForgetMoved(const std::string& srcHost, const std::string& dstHost) const;
  template <class Op>
  int Attempt(const std::string& path, NameMatch first, std::string& host, Op op) const;
  template <class Op>
  int AttemptRename(const std::string& from, const std::string& to, std::string& src, std::string& dst,
                    Op op) const;
  int OpenReadDescriptor(const std::string& path);
  std::string FindCaseBlind(const std::string& dir, const std::string& name) const;
  void NoteCreated(const std::string& hostPath) const;
  void NoteRemoved(const std::string& hostPath) const;
  void NoteRenamed(const std::string& srcHost, const std::string& dstHost) const;
  void NoteTime(const std::string& hostDir) const;
  std::string root_;
  bool flushing_ = true;
  mutable std::unordered_map<std::string, DirectoryNames> names_;
  // The host directory that each directory of a path, as written, resolved
  // to. Directories of a station do not move while it runs; when one has,
  // the call that uses it finds nothing and the path is resolved afresh.
  mutable std::unordered_map<std::string, std::string> directories_;
  // Guards both caches. Held only while they are looked at or changed, never
  // across the call on the file itself (an open, a read, a create). One
  // thread's change of a directory may be seen by another's case-blind look
  // only once noted, as with a change by another program.
  mutable std::recursive_mutex cache_;
};

}  // namespace zlx
