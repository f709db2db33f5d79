// The disk shared by threads: the site's writers, the tests of the search walkers.
#include "core/locked_disk.h"

namespace zlx {

// Wraps each disk call in a lambda and hands it to Locked, which runs it under the mutex, or
// directly when the inner disk guards itself. The lock covers one call and is released on return
// or on a throw, so a series of calls is not one step. The mutex is not recursive: a lambda must
// call inner_ or fast_, never this object's own methods, or the thread would wait on itself.
int LockedDisk::Probe(const std::string& path) {
  return Locked([&] { return inner_.Probe(path); });
}
bool LockedDisk::IsDirectory(const std::string& path) {
  return Locked([&] { return inner_.IsDirectory(path); });
}

bool LockedDisk::IsSymlink(const std::string& path) {
  return Locked([&] { return inner_.IsSymlink(path); });
}
std::unique_ptr<ReadHandle> LockedDisk::OpenRead(const std::string& path) {
  return Locked([&] { return inner_.OpenRead(path); });
}
std::unique_ptr<WriteHandle> LockedDisk::OpenWrite(const std::string& path, bool append) {
  return Locked([&] { return inner_.OpenWrite(path, append); });
}
std::unique_ptr<WriteHandle> LockedDisk::OpenNew(const std::string& path) {
  return Locked([&] { return inner_.OpenNew(path); });
}
void LockedDisk::Remove(const std::string& path) {
  Locked([&] { inner_.Remove(path); });
}
void LockedDisk::Rename(const std::string& from, const std::string& to) {
  Locked([&] { inner_.Rename(from, to); });
}
bool LockedDisk::RenameNew(const std::string& from, const std::string& to) {
  return Locked([&] { return inner_.RenameNew(from, to); });
}
// The mutex is held only for the attempt; the FileLock returned lives on after it, for as long as
// the caller keeps it.
std::unique_ptr<FileLock> LockedDisk::TryLock(const std::string& path) {
  return Locked([&] { return inner_.TryLock(path); });
}
void LockedDisk::MakeDirectory(const std::string& path) {
  Locked([&] { inner_.MakeDirectory(path); });
}
void LockedDisk::RemoveDirectory(const std::string& path) {
  Locked([&] { inner_.RemoveDirectory(path); });
}
std::vector<std::string> LockedDisk::ListFiles(const std::string& dir, const std::string& ext) {
  return Locked([&] { return inner_.ListFiles(dir, ext); });
}
std::vector<DirectoryEntry> LockedDisk::ScanDirectory(const std::string& dir) {
  return Locked([&] { return inner_.ScanDirectory(dir); });
}
// Another thread's call may come between a GetStamp and a SetStamp that follows it.
std::optional<DosDateTime> LockedDisk::GetStamp(const std::string& path) {
  return Locked([&] { return inner_.GetStamp(path); });
}
void LockedDisk::SetStamp(const std::string& path, const DosDateTime& stamp) {
  Locked([&] { inner_.SetStamp(path, stamp); });
}
int LockedDisk::ProbeWrite(const std::string& path) {
  return Locked([&] { return inner_.ProbeWrite(path); });
}
void LockedDisk::Flush(const std::string& path) {
  Locked([&] { inner_.Flush(path); });
}

// A nullptr, from either branch, tells the caller to read the file instead.
std::unique_ptr<FileView> LockedDisk::ViewFile(const std::string& path) {
  return Locked([&] { return fast_ ? fast_->ViewFile(path) : nullptr; });
}
// False covers both no fast disk and a fast disk that declined; a DosError from the inner disk
// passes through unchanged.
bool LockedDisk::MoveFile(const std::string& from, const std::string& to) {
  return Locked([&] { return fast_ && fast_->MoveFile(from, to); });
}
bool LockedDisk::LinkFile(const std::string& from, const std::string& to) {
  return Locked([&] { return fast_ && fast_->LinkFile(from, to); });
}
bool LockedDisk::Exchange(const std::string& first, const std::string& second) {
  return Locked([&] { return fast_ && fast_->Exchange(first, second); });
}
// When the inner disk needs the lock, other threads' calls wait until the whole flush is done.
bool LockedDisk::FlushFileSystem(const std::string& path) {
  return Locked([&] { return fast_ && fast_->FlushFileSystem(path); });
}

}  // namespace zlx
