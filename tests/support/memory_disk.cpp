// The in-memory disk.
#include "support/memory_disk.h"

#include "core/text.h"

namespace zlx {

namespace {

// Keeps files in a map and directories in a set, both under a normalised key, so that paths
// differing only in case or separator meet at one entry. The public calls turn their path into
// that key first, and errors carry the path as the caller wrote it. Reads and views work on copies
// taken when they are opened, while a write handle appends straight to the stored bytes. Put
// creates the directories it needs; the other calls that make a name want its parent to exist
// already.
class MemoryRead : public ReadHandle {
 public:
  explicit MemoryRead(std::string bytes) : bytes_(std::move(bytes)) {}
  // Clips the request to what is left, so a short count, and then 0, tells the caller the end is
  // reached. With 15 bytes and 11 already read, asking for 100 gives 4.
  std::size_t Read(char* buffer, std::size_t n) override {
    std::size_t take = std::min(n, bytes_.size() - pos_);
    bytes_.copy(buffer, take, pos_);
    pos_ += take;
    return take;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Writes land in the disk's own string at once, with no buffer. A map entry does not move when
// others are added, so the pointer holds as long as the file keeps its entry: close the handle
// before removing or renaming the file. After Close, writes are dropped.
class MemoryWrite : public WriteHandle {
 public:
  explicit MemoryWrite(std::string* target) : target_(target) {}
  void Write(const char* data, std::size_t n) override {
    if (target_) target_->append(data, n);
  }
  void Close() override { target_ = nullptr; }

 private:
  std::string* target_;
};

// Holds a share of the lock set, so the key can still be erased when the lock outlives the disk
// that gave it.
class MemoryLock : public FileLock {
 public:
  MemoryLock(std::shared_ptr<std::set<std::string>> locks, std::string key)
      : locks_(std::move(locks)), key_(std::move(key)) {}
  ~MemoryLock() override { locks_->erase(key_); }

 private:
  std::shared_ptr<std::set<std::string>> locks_;
  std::string key_;
};

}  // namespace

// The root is the empty key. It must be present, or a plain name such as "a.tmp" would have no
// parent directory.
MemoryDisk::MemoryDisk() { dirs_.insert(""); }

// Folds case and separators, then strips leading "./" and trailing slashes, then squeezes doubled
// slashes: ".\netmail\\1.msg" becomes "NETMAIL/1.MSG". ".." is not resolved.
std::string MemoryDisk::Key(const std::string& path) {
  std::string key;
  for (char c : path) key.push_back(c == '\\' ? '/' : UpCaseChar(c));
  while (key.rfind("./", 0) == 0) key.erase(0, 2);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  if (key == ".") key.clear();
  std::string out;
  for (char c : key)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
  return out;
}

std::string MemoryDisk::ParentKey(const std::string& key) {
  auto slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

void MemoryDisk::RequireParent(const std::string& key, const std::string& path) const {
  if (!dirs_.count(ParentKey(key))) throw DosError(Code(DosCode::PathNotFound), path);
}

void MemoryDisk::Put(const std::string& path, std::string bytes) {
  std::string key = Key(path);
  // For "A/B/C.TXT" this adds "A/B", then "A", and stops at the root, which the constructor has
  // put in.
  for (std::string dir = ParentKey(key); !dir.empty(); dir = ParentKey(dir)) dirs_.insert(dir);
  files_[key] = File{path, std::move(bytes), DosDateTime{}};
}

std::string MemoryDisk::Get(const std::string& path) const {
  auto it = files_.find(Key(path));
  return it == files_.end() ? std::string() : it->second.Bytes;
}

bool MemoryDisk::Has(const std::string& path) const { return files_.count(Key(path)) > 0; }

std::map<std::string, std::string> MemoryDisk::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& [key, file] : files_) {
    std::string name = file.Name;
    for (char& c : name)
      if (c == '\\') c = '/';
    files[name] = file.Bytes;
  }
  return files;
}

int MemoryDisk::Probe(const std::string& path) {
  std::string key = Key(path);
  // An empty path has the root's key and would be found as a directory, so it is turned away
  // first.
  if (path.empty()) return Code(DosCode::FileNotFound);
  if (files_.count(key) || dirs_.count(key)) return 0;
  return dirs_.count(ParentKey(key)) ? Code(DosCode::FileNotFound) : Code(DosCode::PathNotFound);
}

bool MemoryDisk::IsDirectory(const std::string& path) { return !path.empty() && dirs_.count(Key(path)) > 0; }

// OpenRead and ViewFile both come through here, which keeps their errors alike. The reference
// points into the map, so a caller must copy the bytes before the file changes.
const std::string& MemoryDisk::BytesToRead(const std::string& path) const {
  std::string key = Key(path);
  auto it = files_.find(key);
  if (it == files_.end()) {
    if (dirs_.count(key)) throw DosError(Code(DosCode::AccessDenied), path);
    throw DosError(dirs_.count(ParentKey(key)) ? Code(DosCode::FileNotFound) : Code(DosCode::PathNotFound), path);
  }
  return it->second.Bytes;
}

std::unique_ptr<ReadHandle> MemoryDisk::OpenRead(const std::string& path) {
  return std::make_unique<MemoryRead>(BytesToRead(path));
}

namespace {

// A copy of a file's bytes: it outlives a rename or removal of the file. It
// takes exactly their room, so that the sanitizer sees any look past the end
// as a mapped file's last page would fault on it.
class MemoryView : public FileView {
 public:
  // The array's length comes from size_, so size_ must stay declared before bytes_: members are
  // initialised in the order of their declaration.
  explicit MemoryView(const std::string& bytes) : size_(bytes.size()), bytes_(new char[size_]) {
    bytes.copy(bytes_.get(), size_);
  }
  std::string_view Bytes() const override { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

}  // namespace

std::unique_ptr<FileView> MemoryDisk::ViewFile(const std::string& path) {
  return std::make_unique<MemoryView>(BytesToRead(path));
}

std::unique_ptr<WriteHandle> MemoryDisk::OpenWrite(const std::string& path, bool append) {
  std::string key = Key(path);
  // Both checks come before the map is indexed, since indexing creates the entry and a refused
  // open must leave no file behind.
  if (dirs_.count(key)) throw DosError(Code(DosCode::AccessDenied), path);
  RequireParent(key, path);
  File& file = files_[key];
  // Only a new entry has no name yet. A file made as "1.MSG" and reopened as "1.msg" is still
  // listed as "1.MSG", and keeps its stamp.
  if (file.Name.empty()) file.Name = path;
  if (!append) file.Bytes.clear();
  return std::make_unique<MemoryWrite>(&file.Bytes);
}

std::unique_ptr<WriteHandle> MemoryDisk::OpenNew(const std::string& path) {
  const std::string key = Key(path);
  if (files_.count(key) || dirs_.count(key)) return nullptr;
  return OpenWrite(path, false);
}

bool MemoryDisk::RenameNew(const std::string& from, const std::string& to) {
  if (!files_.count(Key(from))) throw DosError(Code(DosCode::FileNotFound), from);
  if (files_.count(Key(to))) return false;
  Rename(from, to);
  return true;
}

// Copies of a disk share its locks, as two views of one directory would.
std::unique_ptr<FileLock> MemoryDisk::TryLock(const std::string& path) {
  std::string key = Key(path);
  // Creating the file first means that a missing directory throws before the key is marked as
  // locked.
  if (!files_.count(key)) OpenWrite(path, false);
  if (!locks_->insert(key).second) return nullptr;
  return std::make_unique<MemoryLock>(locks_, key);
}

void MemoryDisk::Remove(const std::string& path) {
  std::string key = Key(path);
  if (!files_.erase(key)) throw DosError(dirs_.count(ParentKey(key)) ? Code(DosCode::FileNotFound) : Code(DosCode::PathNotFound), path);
}

void MemoryDisk::Rename(const std::string& from, const std::string& to) {
  std::string src = Key(from), dst = Key(to);
  auto it = files_.find(src);
  if (it == files_.end()) throw DosError(Code(DosCode::FileNotFound), from);
  // Checked before anything is moved, so a failed rename leaves the source in place.
  RequireParent(dst, to);
  File moved = std::move(it->second);
  // The old entry goes before the new one is stored, because a rename that changes only the case
  // has the same key on both sides.
  files_.erase(it);
  moved.Name = to;
  files_[dst] = std::move(moved);
}

void MemoryDisk::MakeDirectory(const std::string& path) {
  std::string key = Key(path);
  if (files_.count(key)) throw DosError(Code(DosCode::AccessDenied), path);
  RequireParent(key, path);
  dirs_.insert(key);
}

void MemoryDisk::RemoveDirectory(const std::string& path) {
  std::string key = Key(path);
  if (!dirs_.count(key)) throw DosError(Code(dirs_.count(ParentKey(key)) ? DosCode::FileNotFound : DosCode::PathNotFound), path);
  for (const auto& [name, file] : files_)
    if (ParentKey(name) == key) throw DosError(Code(DosCode::AccessDenied), path);
  // The root's parent key is the root's own key, so without the first test it would count as its
  // own child.
  for (const std::string& dir : dirs_)
    if (dir != key && ParentKey(dir) == key) throw DosError(Code(DosCode::AccessDenied), path);
  dirs_.erase(key);
}

std::vector<std::string> MemoryDisk::ListFiles(const std::string& dir, const std::string& ext) {
  std::vector<std::string> names;
  std::string dkey = Key(dir);
  std::string suffix = "." + UpperCase(ext);
  for (const auto& [key, file] : files_) {
    if (ParentKey(key) != dkey) continue;
    std::string base = key.substr(key.find_last_of('/') + 1);
    // Compared in upper case against the key, and the base must be longer than the suffix: "1.MSG"
    // matches ".MSG", a file named just ".MSG" does not.
    if (base.size() <= suffix.size() || base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string name = file.Name;
    for (char& c : name)
      if (c == '\\') c = '/';
    names.push_back(name.substr(name.find_last_of('/') + 1));
  }
  return names;
}

std::vector<DirectoryEntry> MemoryDisk::ScanDirectory(const std::string& dir) {
  std::string dkey = Key(dir);
  if (!dirs_.count(dkey)) throw DosError(Code(DosCode::PathNotFound), dir);
  std::vector<DirectoryEntry> entries;
  for (const auto& [key, file] : files_) {
    if (ParentKey(key) != dkey) continue;
    std::string name = file.Name;
    for (char& c : name)
      if (c == '\\') c = '/';
    entries.push_back({name.substr(name.find_last_of('/') + 1), EntryKind::File, file.Bytes.size(), file.Stamp});
  }
  // Only the key of a directory is stored, so its name comes back in upper case, after the files.
  for (const std::string& key : dirs_)
    if (!key.empty() && key != dkey && ParentKey(key) == dkey)
      entries.push_back({key.substr(key.find_last_of('/') + 1), EntryKind::Directory, 0, {}});
  return entries;
}

std::optional<DosDateTime> MemoryDisk::GetStamp(const std::string& path) {
  auto it = files_.find(Key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.Stamp;
}

void MemoryDisk::SetStamp(const std::string& path, const DosDateTime& stamp) {
  auto it = files_.find(Key(path));
  if (it != files_.end()) it->second.Stamp = stamp;
}

}  // namespace zlx
