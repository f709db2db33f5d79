// The real file system: DOS paths on POSIX, with a cache of directory names
// so that case-blind lookups stay cheap.
#pragma once

#include <ctime>
#include <string>
#include <unordered_map>

#include "core/disk.h"

namespace zlx {

// The DOS error number for a failed POSIX call (errno); writing tells a failed
// write (EIO is then a disk-full error) from a failed read.
int DosErrorCode(int err, bool writing);

// The real file system. Relative paths are taken below root (the current
// directory when root is empty).
class RealDisk : public Disk {
 public:
  explicit RealDisk(std::string root = "");
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  bool CreateNew(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override;
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override;
  std::optional<DosDateTime> GetStamp(const std::string& path) override;
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;
  int ProbeWrite(const std::string& path) override;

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

}  // namespace zlx
