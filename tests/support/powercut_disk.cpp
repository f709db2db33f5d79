// The crash explorer's disk: the journal of changes, what each flush made
// lasting, and the disk a power cut leaves.
#include "support/powercut_disk.h"

#include <algorithm>

#include "core/text.h"

namespace zlx::test {

namespace {

// Passes writes on, and tells the disk the file's content after each.
class TrackedWrite : public WriteHandle {
 public:
  TrackedWrite(std::unique_ptr<WriteHandle> inner, PowerCutDisk& disk, int inode, std::string path)
      : inner_(std::move(inner)), disk_(disk), inode_(inode), path_(std::move(path)) {}
  void Write(const char* data, std::size_t n) override {
    inner_->Write(data, n);
    disk_.NoteContent(inode_, path_);
  }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<WriteHandle> inner_;
  PowerCutDisk& disk_;
  int inode_;
  std::string path_;
};

void Walk(MemoryDisk& disk, const std::string& dir, std::vector<std::string>& dirs) {
  for (const DirectoryEntry& entry : disk.ScanDirectory(dir)) {
    if (entry.Kind != EntryKind::Directory) continue;
    const std::string path = dir.empty() ? entry.Name : dir + "/" + entry.Name;
    dirs.push_back(path);
    Walk(disk, path, dirs);
  }
}

}  // namespace

PowerCutDisk::Change PowerCutDisk::Made(Kind what, int inode, std::string key, std::string name) {
  Change c;
  c.What = what;
  c.Inode = inode;
  c.Key = std::move(key);
  c.Name = std::move(name);
  return c;
}

std::string PowerCutDisk::Key(const std::string& path) {
  std::string key;
  for (char c : path) key.push_back(c == '\\' ? '/' : UpCaseChar(c));
  while (key.rfind("./", 0) == 0) key.erase(0, 2);
  while (!key.empty() && key.back() == '/') key.pop_back();
  if (key == ".") key.clear();
  return key;
}

std::string PowerCutDisk::Parent(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

PowerCutDisk::PowerCutDisk(const MemoryDisk& start) : live_(start) {
  std::vector<std::string> dirs;
  Walk(live_, "", dirs);
  for (const std::string& dir : dirs) startDirs_[Key(dir)] = dir;
  for (const auto& [name, bytes] : live_.Files()) {
    const int inode = nextInode_++;
    startNames_[Key(name)] = Entry{name, inode};
    startData_[inode] = Data{bytes, live_.GetStamp(name).value_or(DosDateTime{})};
    inodes_[Key(name)] = inode;
  }
}

void PowerCutDisk::NoteContent(int inode, const std::string& path) {
  Change c = Made(Kind::Content, inode, "", "");
  c.Bytes = live_.Get(path);
  c.Stamp = live_.GetStamp(path).value_or(DosDateTime{});
  changes_.push_back(std::move(c));
}

void PowerCutDisk::NoteLink(const std::string& path) {
  const std::string key = Key(path);
  const int inode = nextInode_++;
  inodes_[key] = inode;
  Change c = Made(Kind::Link, inode, key, path);
  c.Dir = Parent(key);
  changes_.push_back(std::move(c));
}

std::unique_ptr<WriteHandle> PowerCutDisk::Track(std::unique_ptr<WriteHandle> inner, const std::string& path,
                                                 bool created) {
  if (!inner) return nullptr;
  if (created) NoteLink(path);
  const int inode = inodes_.at(Key(path));
  NoteContent(inode, path);  // emptied, or as it was for an append
  return std::make_unique<TrackedWrite>(std::move(inner), *this, inode, path);
}

std::unique_ptr<WriteHandle> PowerCutDisk::OpenWrite(const std::string& path, bool append) {
  const bool created = !inodes_.count(Key(path));
  return Track(live_.OpenWrite(path, append), path, created);
}

std::unique_ptr<WriteHandle> PowerCutDisk::OpenNew(const std::string& path) {
  return Track(live_.OpenNew(path), path, true);
}

void PowerCutDisk::Remove(const std::string& path) {
  live_.Remove(path);
  const std::string key = Key(path);
  Change c = Made(Kind::Unlink, inodes_.at(key), key, path);
  c.Dir = Parent(key);
  changes_.push_back(std::move(c));
  inodes_.erase(key);
}

void PowerCutDisk::Rename(const std::string& from, const std::string& to) {
  live_.Rename(from, to);
  const std::string key = Key(from), toKey = Key(to);
  Change c = Made(Kind::Rename, inodes_.at(key), key, from);
  c.ToKey = toKey;
  c.ToName = to;
  c.Dir = Parent(toKey);
  changes_.push_back(std::move(c));
  inodes_[toKey] = inodes_.at(key);
  inodes_.erase(key);
}

bool PowerCutDisk::RenameNew(const std::string& from, const std::string& to) {
  if (!live_.Has(from)) throw DosError(Code(DosCode::FileNotFound), from);
  if (live_.Has(to)) return false;
  Rename(from, to);
  return true;
}

std::unique_ptr<FileLock> PowerCutDisk::TryLock(const std::string& path) {
  if (!inodes_.count(Key(path))) OpenWrite(path, false)->Close();
  return live_.TryLock(path);
}

void PowerCutDisk::MakeDirectory(const std::string& path) {
  live_.MakeDirectory(path);
  const std::string key = Key(path);
  Change c = Made(Kind::MakeDir, 0, key, path);
  c.Dir = Parent(key);
  changes_.push_back(std::move(c));
}

void PowerCutDisk::RemoveDirectory(const std::string& path) {
  live_.RemoveDirectory(path);
  const std::string key = Key(path);
  Change c = Made(Kind::RemoveDir, 0, key, path);
  c.Dir = Parent(key);
  changes_.push_back(std::move(c));
}

void PowerCutDisk::SetStamp(const std::string& path, const DosDateTime& stamp) {
  live_.SetStamp(path, stamp);
  if (auto it = inodes_.find(Key(path)); it != inodes_.end()) NoteContent(it->second, path);
}

// A flush of a path that is not there fails as the real one would.
void PowerCutDisk::Flush(const std::string& path) {
  const std::string key = Key(path);
  Change c = Made(Kind::Flush, 0, "", "");
  if (auto it = inodes_.find(key); it != inodes_.end()) c.Inode = it->second;
  else if (live_.IsDirectory(path) || key.empty()) c.Dir = key;
  else throw DosError(Code(DosCode::FileNotFound), path);
  changes_.push_back(std::move(c));
}

std::size_t PowerCutDisk::FirstRemovalOf(const std::string& path) const {
  const std::string key = Key(path);
  for (std::size_t i = 0; i < changes_.size(); ++i)
    if (changes_[i].What == Kind::Unlink && changes_[i].Key == key) return i;
  return changes_.size();
}

void PowerCutDisk::FlushFileSystem(const std::string& path) {
  (void)path;
  Change c = Made(Kind::Flush, 0, "", "");
  c.Everything = true;
  changes_.push_back(std::move(c));
}

bool PowerCutDisk::Lasting(std::size_t change, std::size_t flush) const {
  const Change& c = changes_[change];
  const Change& f = changes_[flush];
  if (c.What == Kind::Flush || f.Everything) return true;
  if (c.What == Kind::Content) return f.Inode != 0 && f.Inode == c.Inode;
  return f.Inode == 0 && f.Dir == c.Dir;
}

std::vector<std::size_t> PowerCutDisk::Unflushed(std::size_t done) const {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < done && i < changes_.size(); ++i) {
    if (changes_[i].What == Kind::Flush) {
      std::erase_if(open, [&](std::size_t o) { return Lasting(o, i); });
      continue;
    }
    open.push_back(i);
  }
  return open;
}

// The starting station with the changes that reached the medium done on it
// in order. A change whose file is not (or no longer) under its name, since
// a change before it was lost, finds nothing to do.
MemoryDisk PowerCutDisk::After(std::size_t done, const std::set<std::size_t>& lost) const {
  std::map<std::string, Entry> names = startNames_;
  std::map<std::string, std::string> dirs = startDirs_;
  std::map<int, Data> data = startData_;
  auto hasDir = [&](const std::string& key) { return key.empty() || dirs.count(key); };
  for (std::size_t i = 0; i < done && i < changes_.size(); ++i) {
    if (lost.count(i)) continue;
    const Change& c = changes_[i];
    switch (c.What) {
      case Kind::Content:
        data[c.Inode] = Data{c.Bytes, c.Stamp};
        break;
      case Kind::Link:
        if (hasDir(c.Dir)) names[c.Key] = Entry{c.Name, c.Inode};
        break;
      case Kind::Unlink:
        if (auto it = names.find(c.Key); it != names.end() && it->second.Inode == c.Inode) names.erase(it);
        break;
      case Kind::Rename:
        if (auto it = names.find(c.Key); it != names.end() && it->second.Inode == c.Inode && hasDir(c.Dir)) {
          names.erase(it);
          names[c.ToKey] = Entry{c.ToName, c.Inode};
        }
        break;
      case Kind::MakeDir:
        if (hasDir(c.Dir)) dirs[c.Key] = c.Name;
        break;
      case Kind::RemoveDir: {
        bool empty = true;
        for (const auto& [key, entry] : names) empty = empty && Parent(key) != c.Key;
        for (const auto& [key, name] : dirs) empty = empty && Parent(key) != c.Key;
        if (empty) dirs.erase(c.Key);
        break;
      }
      case Kind::Flush:
        break;
    }
  }
  // Parents sort first; what lies in a directory whose making was lost is
  // not there either.
  MemoryDisk disk;
  std::set<std::string> made{""};
  for (const auto& [key, name] : dirs) {
    if (!made.count(Parent(key))) continue;
    disk.MakeDirectory(name);
    made.insert(key);
  }
  for (const auto& [key, entry] : names) {
    if (!made.count(Parent(key))) continue;
    const Data& d = data[entry.Inode];
    disk.Put(entry.Name, d.Bytes);
    disk.SetStamp(entry.Name, d.Stamp);
  }
  return disk;
}

std::string PowerCutDisk::Fingerprint(const MemoryDisk& disk) {
  MemoryDisk copy = disk;
  std::vector<std::string> dirs;
  Walk(copy, "", dirs);
  std::sort(dirs.begin(), dirs.end());
  std::string print;
  for (const std::string& dir : dirs) print += "D " + UpperCase(dir) + "\n";
  for (const auto& [name, bytes] : copy.Files()) {
    const DosDateTime s = copy.GetStamp(name).value_or(DosDateTime{});
    print += "F " + UpperCase(name) + " " + std::to_string(bytes.size()) + " " +
             std::to_string(std::hash<std::string>{}(bytes)) + " " + std::to_string(s.Year * 10000 + s.Month * 100 + s.Day) +
             std::to_string(s.Hour * 10000 + s.Minute * 100 + s.Second) + "\n";
  }
  return print;
}

}  // namespace zlx::test
