// The crash explorer's disk: the journal of changes, what each flush made
// lasting, and the disk a power cut leaves.
#include "support/powercut_disk.h"

#include <algorithm>

#include "core/text.h"

namespace zlx::test {

namespace {

// Carries out each change on a live memory disk and appends it to a journal, then replays that
// journal without the lost changes to build what a power cut leaves. Files are followed by inode
// number rather than by name, so content stays with its file through a rename. Flush entries
// change nothing when replayed; they decide which earlier changes can still be lost. After and
// Fingerprint share one replay, the first giving a disk and the second a text to compare states
// by.
std::size_t PrintOf(const std::string& bytes, const DosDateTime& s) {
  const std::string stamp = std::to_string(s.Year) + "-" + std::to_string(s.Month) + "-" + std::to_string(s.Day) + " " +
                            std::to_string(s.Hour) + ":" + std::to_string(s.Minute) + ":" + std::to_string(s.Second);
  // The stamp counts as well as the bytes, so that states differing only in a file's date can be
  // told apart. std::hash promises equal results only within one run of the program, so prints are
  // not for storing.
  return std::hash<std::string>{}(bytes) * 31 + std::hash<std::string>{}(stamp);
}

// Passes writes on, and tells the disk the file's content after each.
class TrackedWrite : public WriteHandle {
 public:
  TrackedWrite(std::unique_ptr<WriteHandle> inner, PowerCutDisk& disk, int inode, std::string path)
      : inner_(std::move(inner)), disk_(disk), inode_(inode), path_(std::move(path)) {}
  void Write(const char* data, std::size_t n) override {
    // The inner write must come first, since NoteContent reads the file back from the live disk.
    // It does so by path, so the file must keep its name while the handle is open.
    inner_->Write(data, n);
    disk_.NoteContent(inode_, path_);
  }
  // Closing adds nothing to the journal: it makes no data last, only a flush does.
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<WriteHandle> inner_;
  PowerCutDisk& disk_;
  int inode_;
  std::string path_;
};

// Lists each directory before those inside it, as "NETMAIL" and then "NETMAIL/OLD". The root has
// the empty path, so its children get no leading slash.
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
  for (const std::string& dir : dirs) start_.Dirs[Key(dir)] = dir;
  for (const auto& [name, bytes] : live_.Files()) {
    // Numbers start at 1 because 0 stands for a directory in the journal.
    const int inode = nextInode_++;
    start_.Names[Key(name)] = Entry{name, inode};
    // kStart says that the content is in startBytes_ and not in a journal entry.
    start_.Content[inode] = kStart;
    startBytes_[inode] = bytes;
    startStamps_[inode] = live_.GetStamp(name).value_or(DosDateTime{});
    startPrints_[inode] = PrintOf(bytes, startStamps_[inode]);
    inodes_[Key(name)] = inode;
  }
  base_ = start_;
}

// Records the whole file and not just the piece added, so that replay needs only the last
// surviving entry. Writing "ab" and then "cd" leaves two entries, "ab" and "abcd", and a cut can
// fall between them.
void PowerCutDisk::NoteContent(int inode, const std::string& path) {
  Change c = Made(Kind::Content, inode, "", "");
  c.Bytes = live_.Get(path);
  c.Stamp = live_.GetStamp(path).value_or(DosDateTime{});
  c.Print = PrintOf(c.Bytes, c.Stamp);
  changes_.push_back(std::move(c));
}

void PowerCutDisk::NoteLink(const std::string& path) {
  const std::string key = Key(path);
  // A name made again after a removal gets a fresh number, which keeps the old file's changes from
  // touching the new one.
  const int inode = nextInode_++;
  inodes_[key] = inode;
  Change c = Made(Kind::Link, inode, key, path);
  c.Dir = Parent(key);
  changes_.push_back(std::move(c));
}

std::unique_ptr<WriteHandle> PowerCutDisk::Track(std::unique_ptr<WriteHandle> inner, const std::string& path,
                                                 bool created) {
  // OpenNew gives null when the name is taken; nothing changed then, so nothing is written down.
  if (!inner) return nullptr;
  // The link has to be noted before the lookup below, which throws for a name without a number.
  if (created) NoteLink(path);
  const int inode = inodes_.at(Key(path));
  NoteContent(inode, path);  // emptied, or as it was for an append
  return std::make_unique<TrackedWrite>(std::move(inner), *this, inode, path);
}

std::unique_ptr<WriteHandle> PowerCutDisk::OpenWrite(const std::string& path, bool append) {
  const bool created = !inodes_.count(Key(path));
  // The live disk acts first: if it throws, the journal stays as it was. The other changing calls
  // keep the same order.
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
  // One entry covers both names, so a cut finds the rename wholly made or not made at all.
  Change c = Made(Kind::Rename, inodes_.at(key), key, from);
  c.ToKey = toKey;
  c.ToName = to;
  c.Dir = Parent(toKey);
  changes_.push_back(std::move(c));
  // A file that stood at the target loses its place here, as the rename replaced it.
  inodes_[toKey] = inodes_.at(key);
  inodes_.erase(key);
}

bool PowerCutDisk::RenameNew(const std::string& from, const std::string& to) {
  if (!live_.Has(from)) throw DosError(Code(DosCode::FileNotFound), from);
  if (live_.Has(to)) return false;
  // Goes through this class's Rename, as calling the live disk's RenameNew would leave the move
  // out of the journal.
  Rename(from, to);
  return true;
}

std::unique_ptr<FileLock> PowerCutDisk::TryLock(const std::string& path) {
  // The lock file is made here so that its creation is journaled; the live disk then finds it and
  // only takes the lock.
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
  // A new date counts as content, so it lasts with a flush of the file, and losing it brings back
  // the earlier date.
  if (auto it = inodes_.find(Key(path)); it != inodes_.end()) NoteContent(it->second, path);
}

// A flush of a path that is not there fails as the real one would.
void PowerCutDisk::Flush(const std::string& path) {
  const std::string key = Key(path);
  Change c = Made(Kind::Flush, 0, "", "");
  // Flushing "netmail/1.msg" makes that file's data last but not its name, which needs a flush of
  // "netmail" as well.
  if (auto it = inodes_.find(key); it != inodes_.end()) c.Inode = it->second;
  else if (live_.IsDirectory(path) || key.empty()) c.Dir = key;
  else throw DosError(Code(DosCode::FileNotFound), path);
  changes_.push_back(std::move(c));
}

// Only removals count; a path that went away through a rename is not found.
std::size_t PowerCutDisk::FirstRemovalOf(const std::string& path) const {
  const std::string key = Key(path);
  for (std::size_t i = 0; i < changes_.size(); ++i)
    if (changes_[i].What == Kind::Unlink && changes_[i].Key == key) return i;
  return changes_.size();
}

bool PowerCutDisk::FlushFileSystem(const std::string& path) {
  (void)path;
  Change c = Made(Kind::Flush, 0, "", "");
  c.Everything = true;
  changes_.push_back(std::move(c));
  return true;
}

bool PowerCutDisk::Lasting(std::size_t change, std::size_t flush) const {
  const Change& c = changes_[change];
  const Change& f = changes_[flush];
  if (c.What == Kind::Flush || f.Everything) return true;
  if (c.What == Kind::Content) return f.Inode != 0 && f.Inode == c.Inode;
  // The test for inode 0 is needed because a file's flush leaves Dir empty, which is also the key
  // of the root: without it, flushing any file would make the root's names last.
  return f.Inode == 0 && f.Dir == c.Dir;
}

// A flush reaches only what came before it. With 0 a link, 1 content, 2 a flush of that file and 3
// content again, the flush strikes out 1 and the result is 0 and 3.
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

// A change whose file is not (or no longer) under its name, since a change
// before it was lost, finds nothing to do.
void PowerCutDisk::Apply(State& state, std::size_t i) const {
  const Change& c = changes_[i];
  auto hasDir = [&](const std::string& key) { return key.empty() || state.Dirs.count(key); };
  switch (c.What) {
    case Kind::Content:
      // Kept by number whether or not the file has a name in this state; if a rename was lost, the
      // content shows under the old name.
      state.Content[c.Inode] = i;
      break;
    case Kind::Link:
      if (hasDir(c.Dir)) state.Names[c.Key] = Entry{c.Name, c.Inode};
      break;
    case Kind::Unlink:
      // The number is compared too, since after a lost change the name may belong to another file,
      // which must stay.
      if (auto it = state.Names.find(c.Key); it != state.Names.end() && it->second.Inode == c.Inode)
        state.Names.erase(it);
      break;
    case Kind::Rename:
      if (auto it = state.Names.find(c.Key); it != state.Names.end() && it->second.Inode == c.Inode && hasDir(c.Dir)) {
        state.Names.erase(it);
        state.Names[c.ToKey] = Entry{c.ToName, c.Inode};
      }
      break;
    case Kind::MakeDir:
      if (hasDir(c.Dir)) state.Dirs[c.Key] = c.Name;
      break;
    case Kind::RemoveDir: {
      // If the removal of something inside was lost, the directory still holds it, and so its own
      // removal does nothing.
      bool empty = true;
      for (const auto& [key, entry] : state.Names) empty = empty && Parent(key) != c.Key;
      for (const auto& [key, name] : state.Dirs) empty = empty && Parent(key) != c.Key;
      if (empty) state.Dirs.erase(c.Key);
      break;
    }
    case Kind::Flush:
      break;
  }
}

PowerCutDisk::State PowerCutDisk::Replay(std::size_t done, const std::set<std::size_t>& lost) const {
  done = std::min(done, changes_.size());
  const std::vector<std::size_t> open = Unflushed(done);
  // With 6 changes done and 3 and 5 unflushed, changes 0 to 2 go into the kept base, and 3 to 5
  // are applied to a copy unless lost.
  const std::size_t shared = open.empty() ? done : open.front();
  // Changes cannot be taken back out of the base, so a question about an earlier point starts
  // again from the beginning.
  if (shared < baseAt_) {
    base_ = start_;
    baseAt_ = 0;
  }
  for (; baseAt_ < shared; ++baseAt_) Apply(base_, baseAt_);
  State state = base_;
  for (std::size_t i = shared; i < done; ++i)
    if (!lost.count(i)) Apply(state, i);
  return state;
}

std::string PowerCutDisk::Fingerprint(std::size_t done, const std::set<std::size_t>& lost) const {
  const State state = Replay(done, lost);
  std::string print;
  for (const auto& [key, name] : state.Dirs) print += "D" + key + "\n";
  for (const auto& [key, entry] : state.Names) {
    auto content = state.Content.find(entry.Inode);
    const bool atStart = content == state.Content.end() || content->second == kStart;
    // A file made whose first writing was lost is empty, as one written empty.
    auto start = startPrints_.find(entry.Inode);
    // The print is used and not the entry's index, so two writings that left the same bytes and
    // date give the same line.
    const std::size_t hash = !atStart                     ? changes_[content->second].Print
                             : start != startPrints_.end() ? start->second
                                                           : PrintOf("", DosDateTime{});
    print += "F" + key + " " + std::to_string(hash) + "\n";
  }
  return print;
}

// Parents sort first; what lies in a directory whose making was lost is not
// there either. A file is as the change it holds left it.
MemoryDisk PowerCutDisk::After(std::size_t done, const std::set<std::size_t>& lost) const {
  const State state = Replay(done, lost);
  // A new disk has its own set of locks, so locks held before the cut are gone.
  MemoryDisk disk;
  std::set<std::string> made{""};
  for (const auto& [key, name] : state.Dirs) {
    if (!made.count(Parent(key))) continue;
    disk.MakeDirectory(name);
    made.insert(key);
  }
  for (const auto& [key, entry] : state.Names) {
    // Put would create a missing parent by itself and so bring back a directory the cut had lost.
    if (!made.count(Parent(key))) continue;
    auto content = state.Content.find(entry.Inode);
    if (content == state.Content.end() || content->second == kStart) {
      auto bytes = startBytes_.find(entry.Inode);
      auto stamp = startStamps_.find(entry.Inode);
      // Put resets the date, so the stamp has to be set after it.
      disk.Put(entry.Name, bytes == startBytes_.end() ? std::string() : bytes->second);
      disk.SetStamp(entry.Name, stamp == startStamps_.end() ? DosDateTime{} : stamp->second);
    } else {
      const Change& c = changes_[content->second];
      disk.Put(entry.Name, c.Bytes);
      disk.SetStamp(entry.Name, c.Stamp);
    }
  }
  return disk;
}

}  // namespace zlx::test
