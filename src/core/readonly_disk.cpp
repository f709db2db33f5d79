// The read-only disk: reads pass through, changes are noted and dropped.
#include "core/readonly_disk.h"

#include <algorithm>

namespace zlx {

namespace {

class DiscardingHandle : public WriteHandle {
 public:
  void Write(const char*, std::size_t) override {}
  void Close() override {}
};

}  // namespace

void ReadOnlyDisk::Note(std::string change) {
  if (std::find(withheld_.begin(), withheld_.end(), change) == withheld_.end())
    withheld_.push_back(std::move(change));
}

std::unique_ptr<WriteHandle> ReadOnlyDisk::OpenWrite(const std::string& path, bool append) {
  // A file that could not be opened would end a run; so it ends the check.
  if (int code = inner_.ProbeWrite(path)) throw DosError(code, path);
  bool exists = inner_.Probe(path) == 0;
  Note((append && exists ? "append to " : exists ? "rewrite " : "create ") + path);
  return std::make_unique<DiscardingHandle>();
}

// Taken as a run would take it, when no file holds the name.
std::unique_ptr<WriteHandle> ReadOnlyDisk::OpenNew(const std::string& path) {
  // As O_EXCL does, a name that is there is taken whatever its permissions.
  if (inner_.Probe(path) == 0) return nullptr;
  if (int code = inner_.ProbeWrite(path)) throw DosError(code, path);
  Note("create " + path);
  return std::make_unique<DiscardingHandle>();
}

void ReadOnlyDisk::Remove(const std::string& path) { Note("delete " + path); }

void ReadOnlyDisk::Rename(const std::string& from, const std::string& to) {
  Note("rename " + from + " to " + to);
}

bool ReadOnlyDisk::RenameNew(const std::string& from, const std::string& to) {
  if (inner_.Probe(to) == 0) return false;
  Note("rename " + from + " to " + to);
  return true;
}

std::unique_ptr<FileLock> ReadOnlyDisk::TryLock(const std::string&) { return std::make_unique<FileLock>(); }

void ReadOnlyDisk::MakeDirectory(const std::string& path) { Note("make the directory " + path); }
void ReadOnlyDisk::RemoveDirectory(const std::string& path) { Note("remove the directory " + path); }

void ReadOnlyDisk::SetStamp(const std::string&, const DosDateTime&) {}

}  // namespace zlx
