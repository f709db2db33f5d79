// The disk that fails on demand.
#include "support/faulty_disk.h"

namespace zlx::test {

// Makes a chosen disk operation fail so that tests can watch how callers cope. FailOn arms a
// single fault; the operations that can fail ask Hits first, then either report the code or pass
// the call to the inner disk. Opened files are wrapped, so a fault armed later still reaches their
// reads, writes and closes. The wrappers refer back to the disk, which must outlive them. CodeOf
// turns a thrown DosError into its number and lets other exceptions through.
int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DosError& e) {
    return e.Code;
  }
  return 0;
}

bool FaultyDisk::Hits(Op op, const std::string& path) {
  // Held over the test, the count and the disarming, so two threads cannot both take the same
  // fault.
  std::lock_guard<std::mutex> hold(mutex_);
  if (!armed_ || op != op_) return false;
  if (!part_.empty() && path.find(part_) == std::string::npos) return false;
  // Only calls matching both operation and path use up a skip: with skip 2, the third match fails.
  if (skip_ > 0) {
    --skip_;
    return false;
  }
  // The fault fires once; a retry gets through until FailOn arms it again.
  armed_ = false;
  return true;
}

int FaultyDisk::Probe(const std::string& path) {
  // Returned, not thrown, since Probe reports its outcome as a number.
  if (Hits(kProbe, path)) return code_;
  return inner_.Probe(path);
}

namespace {

class FaultyRead : public ReadHandle {
 public:
  FaultyRead(std::unique_ptr<ReadHandle> inner, FaultyDisk& disk, std::string path)
      : inner_(std::move(inner)), disk_(disk), path_(std::move(path)) {}
  std::size_t Read(char* b, std::size_t n) override {
    // Checked before the inner read, so a failed call consumes no data.
    if (disk_.Hits(FaultyDisk::kRead, path_)) throw DosError(disk_.Code(), path_);
    return inner_->Read(b, n);
  }
  ReadHandle& Inner() { return *inner_; }
  const std::string& Path() const { return path_; }

 private:
  std::unique_ptr<ReadHandle> inner_;
  FaultyDisk& disk_;
  std::string path_;
};

class FaultyWrite : public WriteHandle {
 public:
  FaultyWrite(std::unique_ptr<WriteHandle> inner, FaultyDisk& disk, std::string path)
      : inner_(std::move(inner)), disk_(disk), path_(std::move(path)) {}
  void Write(const char* d, std::size_t n) override {
    if (disk_.Hits(FaultyDisk::kWrite, path_)) throw DosError(disk_.Code(), path_);
    inner_->Write(d, n);
  }
  void Close() override {
    // On a fault the inner handle is not closed here; it is left until the wrapper is destroyed.
    if (disk_.Hits(FaultyDisk::kClose, path_)) throw DosError(disk_.Code(), path_);
    inner_->Close();
  }
  WriteHandle& Inner() { return *inner_; }
  const std::string& Path() const { return path_; }

 private:
  std::unique_ptr<WriteHandle> inner_;
  FaultyDisk& disk_;
  std::string path_;
};

}  // namespace

std::uint64_t FaultyDisk::AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  auto* in = dynamic_cast<FaultyRead*>(&from);
  auto* out = dynamic_cast<FaultyWrite*>(&to);
  // Handles this disk did not wrap cannot be unwrapped, so the bytes go through a buffer and kCopy
  // is not consulted.
  if (!in || !out) return CopyThroughBuffer(from, bytes, to);
  if (Hits(kCopy, in->Path())) throw DosError(code_, in->Path());
  // Source and target are separate matches: with an empty path part and skip 1, the source uses
  // the skip and the target fails.
  if (Hits(kCopy, out->Path())) throw DosError(code_, out->Path());
  // Hands over the inner handles, so kRead and kWrite faults do not apply during this copy.
  return Beneath().AppendFrom(in->Inner(), bytes, out->Inner());
}

std::unique_ptr<ReadHandle> FaultyDisk::OpenRead(const std::string& path) {
  if (Hits(kOpenRead, path)) throw DosError(code_, path);
  return std::make_unique<FaultyRead>(inner_.OpenRead(path), *this, path);
}

std::unique_ptr<WriteHandle> FaultyDisk::OpenWrite(const std::string& path, bool append) {
  // Comes before the inner open, so a refused open leaves the file beneath untouched.
  if (Hits(kOpenWrite, path)) throw DosError(code_, path);
  return std::make_unique<FaultyWrite>(inner_.OpenWrite(path, append), *this, path);
}

std::unique_ptr<WriteHandle> FaultyDisk::OpenNew(const std::string& path) {
  if (Hits(kOpenWrite, path)) throw DosError(code_, path);
  auto inner = inner_.OpenNew(path);
  // A null result is passed on as it is; wrapping it would hide it from the caller.
  if (!inner) return nullptr;
  return std::make_unique<FaultyWrite>(std::move(inner), *this, path);
}

bool FaultyDisk::RenameNew(const std::string& from, const std::string& to) {
  if (Hits(kRename, from) || Hits(kRename, to)) throw DosError(code_, from);
  return inner_.RenameNew(from, to);
}

std::unique_ptr<FileLock> FaultyDisk::TryLock(const std::string& path) {
  if (Hits(kLock, path)) throw DosError(code_, path);
  return inner_.TryLock(path);
}

void FaultyDisk::Remove(const std::string& path) {
  if (Hits(kRemove, path)) throw DosError(code_, path);
  inner_.Remove(path);
}

void FaultyDisk::Rename(const std::string& from, const std::string& to) {
  // Either name can trigger the fault, but the error carries the old one. A rename matching on
  // both names can use up two skips.
  if (Hits(kRename, from) || Hits(kRename, to)) throw DosError(code_, from);
  inner_.Rename(from, to);
}

void FaultyDisk::MakeDirectory(const std::string& path) {
  if (Hits(kMkdir, path)) throw DosError(code_, path);
  inner_.MakeDirectory(path);
}

}  // namespace zlx::test
