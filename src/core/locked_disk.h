// A disk that several threads may share: every call on the disk itself is
// taken one at a time, so that the name caches beneath stay whole, unless
// the disk beneath guards its own.
#pragma once

#include <mutex>

#include "core/disk.h"

namespace zlx {

// Passes every call to inner under one lock. The handles it returns are the
// inner disk's own and are not locked: each is used by one thread and
// writes a file of its own, and the system and test disks keep nothing
// shared in a handle's writes (the fault-injecting disk guards its counts).
//
// The system's disk guards its caches itself: its calls pass straight
// through, side by side, so that the workers opening lists and creating
// pages do not wait on each other's system calls.
class LockedDisk : public Disk {
 public:
  explicit LockedDisk(Disk& inner) : inner_(inner), free_(inner.SharedByThreads()) {}
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool IsSymlink(const std::string& path) override;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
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
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& from, const std::string& to) override;
  bool Exchange(const std::string& first, const std::string& second) override;
  bool SharedByThreads() const override { return true; }
  // Not under the lock: it works on two handles, as their reads and writes
  // do, and a long copy must not hold up the other threads' calls.
  std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) override {
    return inner_.AppendFrom(from, bytes, to);
  }

 private:
  template <class Call>
  auto Locked(Call call) {
    if (free_) return call();
    std::lock_guard<std::mutex> hold(mutex_);
    return call();
  }
  Disk& inner_;
  const bool free_;  // the inner disk needs no lock
  std::mutex mutex_;
};

}  // namespace zlx
