// A disk that fails on demand: every operation goes to another disk, except
// that a chosen one fails with a chosen DOS error number.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/fast_disk.h"

namespace zlx::test {

// The DOS code of the DosError that fn throws, or 0 when it throws none.
int CodeOf(const std::function<void()>& fn);

// A disk that passes everything to a real one, except that a chosen operation
// fails with a chosen DOS error number. It offers the fast operations when
// the disk beneath does, passing them on with the same faults; a test that
// changes what a real disk does derives from this one.
class FaultyDisk : public Disk, public FastDisk {
 public:
  // kOpenWrite covers OpenNew and kRename covers RenameNew.
  enum Op { kProbe, kOpenRead, kRead, kOpenWrite, kWrite, kClose, kRemove, kRename, kMkdir, kScan, kLock, kLink, kView, kCopy,
            kExchange };
  explicit FaultyDisk(Disk& inner) : inner_(inner) {}
  // Fails op (on a path containing pathPart; any path when empty) with code,
  // skipping the first `skip` matches.
  void FailOn(Op op, std::string pathPart, int code, int skip = 0) {
    op_ = op;
    part_ = std::move(pathPart);
    code_ = code;
    skip_ = skip;
    armed_ = true;
  }
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  bool IsSymlink(const std::string& path) override { return inner_.IsSymlink(path); }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override { inner_.RemoveDirectory(path); }
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override {
    return inner_.ListFiles(dir, ext);
  }
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override {
    if (Hits(kScan, dir)) throw DosError(code_, dir);
    return inner_.ScanDirectory(dir);
  }
  std::optional<DosDateTime> GetStamp(const std::string& path) override { return inner_.GetStamp(path); }
  void SetStamp(const std::string& path, const DosDateTime& s) override { inner_.SetStamp(path, s); }
  void Flush(const std::string& path) override { inner_.Flush(path); }
  FastDisk* Fast() override { return plain_ || !inner_.Fast() ? nullptr : this; }
  // From here on this disk offers no fast operation, as a disk that has
  // none: its callers take the plain paths over the disk beneath.
  void WithholdFastOperations() { plain_ = true; }

  // MoveFile moves through the inner disk (failing as kRename) once allowed;
  // until then this disk moves nothing, as across file systems, and its
  // callers copy.
  void AllowMoves() { moves_ = true; }
  bool MoveFile(const std::string& from, const std::string& to) override {
    if (!moves_) return false;
    if (Hits(kRename, from) || Hits(kRename, to)) throw DosError(code_, from);
    return Beneath().MoveFile(from, to);
  }

  // Exchange fails as kExchange; once refused, this disk swaps nothing, as
  // a file system without the swap, and its callers rename in two steps.
  void RefuseExchanges() { exchanges_ = false; }
  bool Exchange(const std::string& first, const std::string& second) override {
    if (!exchanges_) return false;
    if (Hits(kExchange, first) || Hits(kExchange, second)) throw DosError(code_, first);
    return Beneath().Exchange(first, second);
  }

  bool LinkFile(const std::string& from, const std::string& to) override {
    if (Hits(kLink, from) || Hits(kLink, to)) throw DosError(code_, from);
    return Beneath().LinkFile(from, to);
  }

  // ViewFile fails as kView; otherwise it declines, and the file is read
  // through this disk, so that a failed open or read reaches it as before.
  std::unique_ptr<FileView> ViewFile(const std::string& path) override {
    if (Hits(kView, path)) throw DosError(code_, path);
    return nullptr;
  }

  // AppendFrom fails as kCopy (on the path of the file read or written);
  // otherwise it copies through the inner disk between the inner handles, so
  // that the system's own copy is what runs.
  std::uint64_t AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) override;
  bool FlushFileSystem(const std::string& path) override { return Beneath().FlushFileSystem(path); }

  // From here on this disk may be called by several threads at once when
  // the disk beneath may (its own counts are guarded).
  void ShareByThreads() { shared_ = zlx::SharedByThreads(inner_); }
  bool SharedByThreads() const override { return shared_; }

  bool Hits(Op op, const std::string& path);
  int Code() const { return code_; }

 private:
  // The fast operations of the disk beneath, or ones that all decline when
  // it has none (a test may call them on this disk directly).
  FastDisk& Beneath() { return inner_.Fast() ? *inner_.Fast() : declining_; }
  struct Declining : FastDisk {};
  Declining declining_;
  Disk& inner_;
  bool moves_ = false;
  bool exchanges_ = true;
  bool shared_ = false;
  bool plain_ = false;
  Op op_ = kProbe;
  std::string part_;
  int code_ = 0, skip_ = 0;
  bool armed_ = false;
  std::mutex mutex_;  // Hits may be called from several threads
};

}  // namespace zlx::test
