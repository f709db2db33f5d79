// A disk that several threads may share: every call on the disk itself is
// taken one at a time, so that the name caches beneath stay whole, unless
// the disk beneath guards its own.
#pragma once

#include <mutex>

#include "core/disk.h"
#include "core/fast_disk.h"

namespace zlx {

// Passes every call to inner under one lock. The handles it returns are the
// inner disk's own and are not locked: each is used by one thread and
// writes a file of its own, and the system and test disks keep nothing
// shared in a handle's writes (the fault-injecting disk guards its counts).
//
// A disk that guards its own state (the system's, SharedByThreads) has its
// calls passed straight through, side by side, so that the workers opening
// lists and creating pages do not wait on each other's system calls. The
// fast operations are the inner disk's, under the same lock; each declines
// when the inner disk has none.
class LockedDisk final : public Disk, public FastDisk {
 public:
  explicit LockedDisk(Disk& inner) : inner_(inner), fast_(inner.Fast()), free_(zlx::SharedByThreads(inner)) {}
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

  bool SharedByThreads() const override { return true; }
  std::unique_ptr<FileView> ViewFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool LinkFile(const std::string& from, const std::string& to) override;
  bool Exchange(const std::string& first, const std::string& second) override;
  // Not under the lock: it works on two handles, as their reads and writes
  // do, and a long copy must not hold up the other threads' calls.
  std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) override {
    return fast_ ? fast_->AppendFrom(from, bytes, to) : CopyThroughBuffer(from, bytes, to);
  }
  bool FlushFileSystem(const std::string& path) override;

 private:
  template <class Call>
  auto Locked(Call call) {
    if (free_) return call();
    std::lock_guard<std::mutex> hold(mutex_);
    return call();
  }
  Disk& inner_;
  FastDisk* const fast_;  // the inner disk's fast operations, if any
  const bool free_;       // the inner disk needs no lock
  std::mutex mutex_;
};

}  // namespace zlx
