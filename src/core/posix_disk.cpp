// The real disk: DOS file semantics (case-blind names, "\" separators,
// DOS error numbers) on top of POSIX calls.
#include "core/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zlx {

namespace {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

bool IsHostDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& hostPath) {
  auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A DOS path with "/" for every "\\".
std::string Slashed(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A name without ASCII letters has one spelling only: no case to match.
bool HasLetter(std::string_view name) {
  for (unsigned char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// The directory part of a slashed DOS path ("" for none) and its last name.
std::pair<std::string, std::string> SplitDosPath(const std::string& slashed) {
  auto slash = slashed.find_last_of('/');
  if (slash == std::string::npos) return {"", slashed};
  return {slashed.substr(0, slash == 0 ? 1 : slash), slashed.substr(slash + 1)};
}

bool NotFound(int err) { return err == ENOENT || err == ENOTDIR; }

std::pair<std::string, std::string> SplitHostPath(const std::string& hostPath) {
  auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return {".", hostPath};
  return {slash == 0 ? "/" : hostPath.substr(0, slash), hostPath.substr(slash + 1)};
}

// DOS error number of a failed operation on path: a missing name is "file not
// found" when its directory exists and "path not found" when it does not.
int FailureCode(int err, const std::string& hostPath, bool writing) {
  if (err == ENOENT && !IsHostDirectory(ParentOf(hostPath))) return Code(DosCode::PathNotFound);
  return DosErrorCode(err, writing);
}

class PosixReadHandle : public ReadHandle {
 public:
  PosixReadHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixReadHandle() override { ::close(fd_); }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  std::size_t Read(char* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw DosError(DosErrorCode(errno, false), path_);
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixWriteHandle : public WriteHandle {
 public:
  PosixWriteHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWriteHandle() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  void Write(const char* data, std::size_t n) override {
    while (n > 0) {
      ssize_t put = ::write(fd_, data, n);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw DosError(DosErrorCode(errno, true), path_);
      }
      data += put;
      n -= static_cast<std::size_t>(put);
    }
  }
  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw DosError(DosErrorCode(errno, true), path_);
  }

 private:
  int fd_;
  std::string path_;
};

// A lock by flock(): held by the open file, so it goes with the descriptor
// when the process ends, however it ends.
class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Renames without replacing; where the file system cannot do that in one
// call, a hard link (which never replaces) and the removal of the old name.
int RenameNoReplace(const std::string& src, const std::string& dst) {
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(src.c_str(), dst.c_str()) != 0) return errno;
  if (::unlink(src.c_str()) != 0) {
    int err = errno;
    ::unlink(dst.c_str());
    return err;
  }
  return 0;
}

}  // namespace

int DosErrorCode(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return Code(DosCode::FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Code(DosCode::PathNotFound);
    case EMFILE:
    case ENFILE:
      return Code(DosCode::TooManyOpenFiles);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Code(DosCode::DiskFull);
    case EIO:
      return writing ? Code(DosCode::DiskFull) : Code(DosCode::ReadFault);
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the like
      return Code(DosCode::AccessDenied);
  }
}

RealDisk::RealDisk(std::string root) : root_(std::move(root)) {}

// A name in dir equal to name without regard to case, the name as written
// when the directory holds it in more than one spelling; empty when none.
std::string RealDisk::FindCaseBlind(const std::string& dir, const std::string& name) const {
  const std::string key = dir.empty() ? "." : dir;
  struct stat st;
  if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::lock_guard<std::recursive_mutex> hold(cache_);
  DirectoryNames& names = names_[key];
  if (!SameTime(names.Modified, st.st_mtim) || names.ByUpperName.empty()) {
    names.ByUpperName.clear();
    names.Ambiguous = false;
    names.Modified = st.st_mtim;
    if (DIR* d = opendir(key.c_str())) {
      while (dirent* e = readdir(d))
        if (!names.ByUpperName.emplace(UpperName(e->d_name), e->d_name).second) names.Ambiguous = true;
      closedir(d);
    }
  }
  auto it = names.ByUpperName.find(UpperName(name));
  if (it == names.ByUpperName.end()) return {};
  if (it->second != name && names.Ambiguous && Exists(JoinHost(dir, name))) return name;
  return it->second;
}

// The directory's modification time after a change of the server's own, so
// that its remembered names stay valid without another scan.
void RealDisk::NoteTime(const std::string& hostDir) const {
  std::lock_guard<std::recursive_mutex> hold(cache_);
  auto it = names_.find(hostDir);
  if (it == names_.end()) return;
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0) {
    names_.erase(it);
    return;
  }
  it->second.Modified = st.st_mtim;
}

void RealDisk::NoteCreated(const std::string& hostPath) const {
  auto [dir, name] = SplitHostPath(hostPath);
  std::lock_guard<std::recursive_mutex> hold(cache_);
  auto it = names_.find(dir);
  if (it == names_.end()) return;
  auto added = it->second.ByUpperName.emplace(UpperName(name), name);
  // A file the listing holds already was opened, not made: the directory is
  // as it was. (Had another program removed it meanwhile, the directory's
  // time tells, and the next look reads it again.)
  if (!added.second && added.first->second == name) return;
  if (!added.second) it->second.Ambiguous = true;
  NoteTime(dir);
}

void RealDisk::NoteRemoved(const std::string& hostPath) const {
  auto [dir, name] = SplitHostPath(hostPath);
  std::lock_guard<std::recursive_mutex> hold(cache_);
  auto it = names_.find(dir);
  if (it == names_.end()) return;
  auto entry = it->second.ByUpperName.find(UpperName(name));
  if (entry != it->second.ByUpperName.end() && (entry->second != name || it->second.Ambiguous)) {
    names_.erase(it);  // another spelling may remain: look again next time
    return;
  }
  if (entry != it->second.ByUpperName.end()) it->second.ByUpperName.erase(entry);
  NoteTime(dir);
}

// A rename within one directory changes its time once: one look at it.
void RealDisk::NoteRenamed(const std::string& srcHost, const std::string& dstHost) const {
  const std::string srcDir = SplitHostPath(srcHost).first;
  const std::string dstDir = SplitHostPath(dstHost).first;
  std::lock_guard<std::recursive_mutex> hold(cache_);
  if (srcDir != dstDir) {
    NoteRemoved(srcHost);
    NoteCreated(dstHost);
    return;
  }
  auto it = names_.find(srcDir);
  if (it == names_.end()) return;
  const std::string srcName = SplitHostPath(srcHost).second, dstName = SplitHostPath(dstHost).second;
  auto& byUpper = it->second.ByUpperName;
  auto entry = byUpper.find(UpperName(srcName));
  if (entry != byUpper.end() && (entry->second != srcName || it->second.Ambiguous)) {
    names_.erase(it);
    return;
  }
  if (entry != byUpper.end()) byUpper.erase(entry);
  auto added = byUpper.emplace(UpperName(dstName), dstName);
  if (!added.second && added.first->second != dstName) it->second.Ambiguous = true;
  NoteTime(srcDir);
}

// Resolves every component of a slashed path, each existing one in any case;
// complete is false when a component is missing (nothing below it can exist,
// so the rest stays as written).
std::string RealDisk::WalkPath(const std::string& p, bool& complete) const {
  const bool absolute = !p.empty() && p[0] == '/';
  std::string resolved = absolute ? std::string(1, '/') : root_;
  std::size_t i = absolute ? 1 : 0;
  complete = true;
  while (i <= p.size()) {
    std::size_t slash = p.find('/', i);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    std::string next = JoinHost(resolved, part);
    if (complete && part != "." && part != ".." && !Exists(next)) {
      std::string match = FindCaseBlind(resolved, part);
      if (!match.empty()) next = JoinHost(resolved, match);
      else complete = false;
    }
    resolved = next;
  }
  return resolved;
}

std::string RealDisk::HostDirectory(const std::string& dir) const {
  {
    std::lock_guard<std::recursive_mutex> hold(cache_);
    auto known = directories_.find(dir);
    if (known != directories_.end()) return known->second;
  }
  bool complete = false;
  std::string host = WalkPath(dir, complete);  // its looks at the disk unguarded
  std::lock_guard<std::recursive_mutex> hold(cache_);
  if (complete) directories_.emplace(dir, host);
  return host;
}

void RealDisk::ForgetDirectoryOf(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> hold(cache_);
  directories_.erase(SplitDosPath(Slashed(path)).first);
}

// A directory the server moved or removed: no path resolves through it now.
void RealDisk::ForgetDirectoriesUnder(const std::string& hostPath) const {
  std::lock_guard<std::recursive_mutex> hold(cache_);
  for (auto it = directories_.begin(); it != directories_.end();) {
    const std::string& host = it->second;
    bool under = host == hostPath || (host.size() > hostPath.size() && host.compare(0, hostPath.size(), hostPath) == 0 &&
                                      host[hostPath.size()] == '/');
    it = under ? directories_.erase(it) : std::next(it);
  }
}

std::string RealDisk::Resolve(const std::string& path, NameMatch match) const {
  const std::string p = Slashed(path);
  auto [dir, name] = SplitDosPath(p);
  if (name.empty() || name == "." || name == "..") {
    bool complete = false;
    std::string whole = WalkPath(p, complete);
    return whole.empty() ? "." : whole;
  }
  const std::string hostDir = HostDirectory(dir);
  if (match == NameMatch::AnyCase && HasLetter(name)) {
    std::string found = FindCaseBlind(hostDir, name);
    if (!found.empty()) return JoinHost(hostDir, found);
  }
  return JoinHost(hostDir, name);
}

// Runs op (0 or an errno) on the host path of a DOS path, resolved the cheap
// way first: known directories, the name as asked for. When op finds nothing
// there, the path is resolved afresh and case-blind, and op runs once more
// if that names another file.
template <class Op>
int RealDisk::Attempt(const std::string& path, NameMatch first, std::string& host, Op op) const {
  host = Resolve(path, first);
  int err = op(host);
  if (!NotFound(err)) return err;
  ForgetDirectoryOf(path);
  std::string again = Resolve(path, NameMatch::AnyCase);
  if (again == host) return err;
  host = std::move(again);
  return op(host);
}

// As Attempt, for the two paths of a rename: the source as asked for, the
// target matched in any case (a twin in another case is the same file).
template <class Op>
int RealDisk::AttemptRename(const std::string& from, const std::string& to, std::string& src, std::string& dst,
                            Op op) const {
  src = Resolve(from, NameMatch::AsWritten);
  dst = Resolve(to, NameMatch::AnyCase);
  int err = op(src, dst);
  if (!NotFound(err)) return err;
  ForgetDirectoryOf(from);
  ForgetDirectoryOf(to);
  std::string src2 = Resolve(from, NameMatch::AnyCase), dst2 = Resolve(to, NameMatch::AnyCase);
  if (src2 == src && dst2 == dst) return err;
  src = std::move(src2);
  dst = std::move(dst2);
  return op(src, dst);
}

std::string RealDisk::HostPath(const std::string& path) const { return Resolve(path, NameMatch::AnyCase); }

int RealDisk::ProbeWrite(const std::string& path) {
  if (path.empty()) return Code(DosCode::FileNotFound);
  ForgetDirectoryOf(path);
  std::string host = HostPath(path);
  if (IsHostDirectory(host)) return Code(DosCode::AccessDenied);
  if (::access(host.c_str(), F_OK) == 0) return ::access(host.c_str(), W_OK) == 0 ? 0 : Code(DosCode::AccessDenied);
  std::string dir = SplitHostPath(host).first;
  if (!IsHostDirectory(dir)) return Code(DosCode::PathNotFound);
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : Code(DosCode::AccessDenied);
}

namespace {

int StatOf(const std::string& host, struct stat& st) { return stat(host.c_str(), &st) == 0 ? 0 : errno; }

}  // namespace

int RealDisk::Probe(const std::string& path) {
  if (path.empty()) return Code(DosCode::FileNotFound);
  std::string host;
  struct stat st;
  int err = Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) { return StatOf(h, st); });
  if (err == 0) return 0;
  int code = FailureCode(err, host, false);
  return code == Code(DosCode::FileNotFound) || code == Code(DosCode::PathNotFound) ? code : Code(DosCode::AccessDenied);
}

bool RealDisk::IsDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::string host;
  struct stat st;
  return Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) { return StatOf(h, st); }) == 0 &&
         S_ISDIR(st.st_mode);
}

bool RealDisk::IsSymlink(const std::string& path) {
  if (path.empty()) return false;
  std::string host;
  struct stat st;
  return Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) {
           return lstat(h.c_str(), &st) == 0 ? 0 : errno;
         }) == 0 &&
         S_ISLNK(st.st_mode);
}

namespace {

// Opens with flags; the descriptor goes to fd, the result is 0 or errno.
auto DirectoryOpener(DIR*& d) {
  return [&d](const std::string& h) {
    d = opendir(h.c_str());
    return d ? 0 : errno;
  };
}

auto Opener(int flags, int& fd) {
  return [flags, &fd](const std::string& h) {
    fd = ::open(h.c_str(), flags, 0666);
    return fd >= 0 ? 0 : errno;
  };
}

void ClearNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// Appends without waiting on a FIFO that nobody reads (it fails at once);
// the writes then wait as on any file.
auto AppendOpener(int flags, int& fd) {
  return [flags, &fd](const std::string& h) {
    fd = ::open(h.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) return errno;
    ClearNonBlocking(fd);
    return 0;
  };
}

// Opens a name the server makes itself without following a symbolic link
// in its place and without waiting on a FIFO: a link planted there (a
// temporary name pointing at another file, a dangling lock name) would have
// the server write, or create, what it points to, and a FIFO would hold the
// run until someone read it. Such a link or FIFO is removed and the name
// made anew, once. A device named outright is opened as it is (nothing of
// the server's lies under /dev, and its nodes are not ours to remove).
auto OwnNameOpener(int flags, int& fd) {
  return [flags, &fd](const std::string& h) {
    fd = ::open(h.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, 0666);
    int err = fd >= 0 ? 0 : errno;
    struct stat st;
    if (fd >= 0) {
      if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ClearNonBlocking(fd);
        return 0;
      }
      ::close(fd);
      fd = -1;
      err = EACCES;
    }
    if (lstat(h.c_str(), &st) != 0 || !(S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode))) return err;
    if (::unlink(h.c_str()) != 0) return errno;
    fd = ::open(h.c_str(), flags | O_NOFOLLOW | O_CREAT | O_EXCL, 0666);
    return fd >= 0 ? 0 : errno;
  };
}

}  // namespace

int RealDisk::OpenReadDescriptor(const std::string& path) {
  std::string host;
  int fd = -1;
  // Without O_NONBLOCK a FIFO's open waits for a writer, for ever, with the
  // station locked; with it the open returns and fstat tells what is there.
  if (int err = Attempt(path, NameMatch::AsWritten, host, Opener(O_RDONLY | O_CLOEXEC | O_NONBLOCK, fd)))
    throw DosError(FailureCode(err, host, false), path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotAFile(path);
  }
  ClearNonBlocking(fd);
  return fd;
}

std::unique_ptr<ReadHandle> RealDisk::OpenRead(const std::string& path) {
  return std::make_unique<PosixReadHandle>(OpenReadDescriptor(path), path);
}

namespace {

// A mapped file whose pages cannot be read (the disk fails, or another
// program cuts the file short while it is viewed) raises SIGBUS where a read
// would have failed. The mapped views are listed here; the handler puts a
// page of zeros over the one that faulted, marks its view failed and lets
// the program go on, and the view's Check turns that into the read fault
// that a failed read gives. A fault outside every view goes to the handler
// that was there before. The handler is the process's: it is put in place
// once, when the first view is mapped, and stays for the rest of the run;
// a program that views no file never has it. Nothing but these views maps
// a file, so it lives here beside them.
struct GuardedRange {
  std::atomic<bool> Taken{false};  // claimed by a view (views may be made on several threads)
  std::atomic<const char*> Start{nullptr};
  std::atomic<std::size_t> Size{0};
  std::atomic<bool> Failed{false};
};
constexpr int kGuardedRanges = 16;
GuardedRange gGuarded[kGuardedRanges];
std::size_t gPageSize = 4096;
struct sigaction gPreviousBusAction;

void OnBusError(int, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (GuardedRange& range : gGuarded) {
    const char* start = range.Start.load();
    if (start == nullptr || at < start || at >= start + range.Size.load()) continue;
    void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(gPageSize - 1));
    if (::mmap(page, gPageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) break;
    range.Failed.store(true);
    return;
  }
  ::sigaction(SIGBUS, &gPreviousBusAction, nullptr);  // the fault comes again, to the handler before
}

// The slot of a new mapped view, the handler put in place on first use;
// nullptr when every slot is taken (the view is then read instead).
GuardedRange* Guard(const char* start, std::size_t size) {
  static const bool installed = [] {
    gPageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
  }();
  if (!installed) return nullptr;
  for (GuardedRange& range : gGuarded) {
    if (range.Taken.exchange(true)) continue;
    range.Failed.store(false);
    range.Size.store(size);
    range.Start.store(start);
    return &range;
  }
  return nullptr;
}

// A file mapped read-only. The mapping holds the file's pages after its
// descriptor is closed and while the file is renamed or removed.
class MappedView : public FileView {
 public:
  MappedView(void* at, std::size_t size, GuardedRange& guard, std::string path)
      : at_(at), size_(size), guard_(guard), path_(std::move(path)) {}
  ~MappedView() override {
    guard_.Start.store(nullptr);
    ::munmap(at_, size_);
    guard_.Taken.store(false);
  }
  std::string_view Bytes() const override { return {static_cast<const char*>(at_), size_}; }
  // Unmaps the whole pages of the range in one step; the file's bytes come
  // back if touched again.
  void Release(std::size_t from, std::size_t before) override {
    const std::size_t first = (from + gPageSize - 1) / gPageSize * gPageSize;
    const std::size_t end = std::min(before, size_) / gPageSize * gPageSize;
    if (first < end) ::madvise(static_cast<char*>(at_) + first, end - first, MADV_DONTNEED);
  }
  void Check() const override {
    if (guard_.Failed.load()) throw DosError(Code(DosCode::ReadFault), path_);
  }

 private:
  void* at_;
  std::size_t size_;
  GuardedRange& guard_;
  std::string path_;
};

class EmptyView : public FileView {
 public:
  std::string_view Bytes() const override { return {}; }
};

}  // namespace

std::unique_ptr<FileView> RealDisk::ViewFile(const std::string& path) {
  const int fd = OpenReadDescriptor(path);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
      ::close(fd);
      return std::make_unique<EmptyView>();
    }
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at != MAP_FAILED) {
      if (GuardedRange* guard = Guard(static_cast<const char*>(at), size)) {
        ::close(fd);
        // Read ahead far, and let pages behind go first: a list is read once.
        ::madvise(at, size, MADV_SEQUENTIAL);
        return std::make_unique<MappedView>(at, size, *guard, path);
      }
      ::munmap(at, size);
    }
  }
  // A file system that does not map, or every guarded slot taken: read it.
  PosixReadHandle in(fd, path);
  return ViewByReading(in);
}

std::unique_ptr<WriteHandle> RealDisk::OpenWrite(const std::string& path, bool append) {
  std::string host;
  int fd = -1;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int err = append ? Attempt(path, NameMatch::AnyCase, host, AppendOpener(flags, fd))
                         : Attempt(path, NameMatch::AnyCase, host, OwnNameOpener(flags, fd));
  if (err) throw DosError(FailureCode(err, host, true), path);
  NoteCreated(host);
  return std::make_unique<PosixWriteHandle>(fd, path);
}

std::unique_ptr<WriteHandle> RealDisk::OpenNew(const std::string& path) {
  std::string host;
  int fd = -1;
  if (int err = Attempt(path, NameMatch::AnyCase, host, Opener(O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fd))) {
    if (err == EEXIST) return nullptr;
    throw DosError(FailureCode(err, host, true), path);
  }
  NoteCreated(host);
  return std::make_unique<PosixWriteHandle>(fd, path);
}

bool RealDisk::RenameNew(const std::string& from, const std::string& to) {
  std::string src, dst;
  if (int err = AttemptRename(from, to, src, dst, RenameNoReplace)) {
    if (err == EEXIST) return false;
    throw DosError(FailureCode(err, Exists(src) ? dst : src, true), from);
  }
  NoteRenamed(src, dst);
  return true;
}

std::unique_ptr<FileLock> RealDisk::TryLock(const std::string& path) {
  std::string host;
  int fd = -1;
  if (int err = Attempt(path, NameMatch::AnyCase, host, OwnNameOpener(O_RDWR | O_CREAT | O_CLOEXEC, fd)))
    throw DosError(FailureCode(err, host, true), path);
  NoteCreated(host);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return nullptr;
    throw DosError(DosErrorCode(err, true), path);
  }
  return std::make_unique<PosixLock>(fd);
}

void RealDisk::Remove(const std::string& path) {
  std::string host;
  int err = Attempt(path, NameMatch::AsWritten, host,
                    [](const std::string& h) { return ::unlink(h.c_str()) == 0 ? 0 : errno; });
  if (err) throw DosError(FailureCode(err, host, true), path);
  NoteRemoved(host);
}

void RealDisk::Rename(const std::string& from, const std::string& to) {
  std::string src, dst;
  int err = AttemptRename(from, to, src, dst, [](const std::string& s, const std::string& d) {
    return ::rename(s.c_str(), d.c_str()) == 0 ? 0 : errno;
  });
  if (err) throw DosError(FailureCode(err, Exists(src) ? dst : src, true), from);
  NoteRenamed(src, dst);
  ForgetMoved(src, dst);
}

// A directory moved: the names known under either path no longer hold.
void RealDisk::ForgetMoved(const std::string& src, const std::string& dst) const {
  std::lock_guard<std::recursive_mutex> hold(cache_);
  names_.erase(src);
  names_.erase(dst);
  ForgetDirectoriesUnder(src);
  ForgetDirectoriesUnder(dst);
}

// fdatasync for a file (its size and data, not its times) and fsync for a
// directory, through a descriptor of its own: either flushes what any
// descriptor of it wrote. A name that is a link is not followed.
void RealDisk::Flush(const std::string& path) {
  if (!flushing_) return;
  std::string host;
  int fd = -1;
  int err = Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) {
    fd = ::open(h.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0 ? 0 : errno;
  });
  if (err) throw DosError(FailureCode(err, host, true), path);
  struct stat st;
  const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  const int done = directory ? ::fsync(fd) : ::fdatasync(fd);
  const int flushErr = done == 0 ? 0 : errno;
  ::close(fd);
  // A file system that cannot flush a directory (some network ones) has
  // nothing more to give: not a failure of the run.
  if (flushErr && !(directory && (flushErr == EINVAL || flushErr == ENOTSUP))) {
    throw DosError(DosErrorCode(flushErr, true), path);
  }
}

bool RealDisk::FlushFileSystem(const std::string& path) {
  if (!flushing_) return true;
  std::string host;
  int fd = -1;
  int err = Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) {
    fd = ::open(h.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0 ? 0 : errno;
  });
  if (err) throw DosError(FailureCode(err, host, true), path);
  const int done = ::syncfs(fd);
  const int flushErr = done == 0 ? 0 : errno;
  ::close(fd);
  if (flushErr) throw DosError(DosErrorCode(flushErr, true), path);
  return true;
}

void RealDisk::SetFlushing(bool on) { flushing_ = on; }

// Each name stays in its directory and now names what the other did: the
// directories list the same names, and what was known beneath either goes.
bool RealDisk::Exchange(const std::string& first, const std::string& second) {
  std::string a, b;
  int err = AttemptRename(first, second, a, b, [](const std::string& s, const std::string& d) {
    return ::renameat2(AT_FDCWD, s.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
  });
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return false;
  if (err) throw DosError(FailureCode(err, Exists(a) ? b : a, true), first);
  ForgetMoved(a, b);
  NoteTime(SplitHostPath(a).first);
  NoteTime(SplitHostPath(b).first);
  return true;
}

bool RealDisk::MoveFile(const std::string& from, const std::string& to) {
  std::string src = HostPath(from);
  std::string dst = HostPath(to);
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    int err = errno;
    if (err == EXDEV) return false;
    throw DosError(FailureCode(err, Exists(src) ? dst : src, true), from);
  }
  NoteRemoved(src);
  NoteCreated(dst);
  return true;
}

// The source is taken as written first, as a rename's is: a site links
// hundreds of its own names, and matching each in any case cost a look at
// its directory every time.
bool RealDisk::LinkFile(const std::string& from, const std::string& to) {
  std::string src, dst;
  int err = AttemptRename(from, to, src, dst, [](const std::string& s, const std::string& d) {
    return ::link(s.c_str(), d.c_str()) == 0 ? 0 : errno;
  });
  if (err == EXDEV || err == EPERM || err == EMLINK || err == ENOTSUP || err == ENOSYS) return false;
  if (err) throw DosError(FailureCode(err, Exists(src) ? dst : src, true), from);
  NoteCreated(dst);
  return true;
}

namespace {

// The kernel will not copy between these two files, though nothing is wrong
// with either: another file system or a mix of two, a kernel without the
// call, a file system that does not offer it, or a target opened to append.
bool KernelRefusesCopy(int err) {
  return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP || err == EBADF;
}

// Failures that lie with the file written to rather than the one read.
bool WritingFailed(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EROFS; }

// The kernel's copy hands the pages of the file read to the file written in
// pieces of 64 KB. Where the two files stand at different places within such
// a piece (a copy shifted by a few bytes, as after a node grew), every piece
// lands across two, and the copy is slower than reading and writing through
// a buffer; the file written is then also left in small pieces of memory,
// which cost more again to give back when it goes.
bool ShiftedWithinPieces(int in, int out) {
  constexpr off_t kPiece = off_t{1} << 16;
  const off_t inAt = ::lseek(in, 0, SEEK_CUR), outAt = ::lseek(out, 0, SEEK_CUR);
  return inAt >= 0 && outAt >= 0 && inAt % kPiece != outAt % kPiece;
}

}  // namespace

std::uint64_t RealDisk::AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  auto* in = dynamic_cast<PosixReadHandle*>(&from);
  auto* out = dynamic_cast<PosixWriteHandle*>(&to);
  if (!in || !out || out->Descriptor() < 0) return CopyThroughBuffer(from, bytes, to);
  if (ShiftedWithinPieces(in->Descriptor(), out->Descriptor())) return CopyThroughBuffer(from, bytes, to);
  constexpr std::uint64_t kMostAtOnce = std::uint64_t{1} << 30;
  std::uint64_t copied = 0;
  while (copied < bytes) {
    const auto step = static_cast<std::size_t>(std::min(bytes - copied, kMostAtOnce));
    const ssize_t put = ::copy_file_range(in->Descriptor(), nullptr, out->Descriptor(), nullptr, step, 0);
    if (put > 0) {
      copied += static_cast<std::uint64_t>(put);
      continue;
    }
    if (put == 0) return copied;  // the file read from ends here
    const int err = errno;
    if (err == EINTR) continue;
    // Both files stand where the kernel left them: the rest goes the slow way.
    if (KernelRefusesCopy(err)) return copied + CopyThroughBuffer(from, bytes - copied, to);
    if (WritingFailed(err)) throw DosError(DosErrorCode(err, true), out->Path());
    throw DosError(DosErrorCode(err, false), in->Path());
  }
  return copied;
}

void RealDisk::MakeDirectory(const std::string& path) {
  std::string host;
  int err = Attempt(path, NameMatch::AnyCase, host,
                    [](const std::string& h) { return ::mkdir(h.c_str(), 0777) == 0 ? 0 : errno; });
  if (err == 0) {
    NoteCreated(host);
    return;
  }
  // A directory there is taken; a symbolic link is not, as what the server
  // writes in its own directory must not land where the link points.
  struct stat st;
  if (err == EEXIST && lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw DosError(FailureCode(err, host, true), path);
}

void RealDisk::RemoveDirectory(const std::string& path) {
  std::string host;
  int err = Attempt(path, NameMatch::AsWritten, host,
                    [](const std::string& h) { return ::rmdir(h.c_str()) == 0 ? 0 : errno; });
  if (err == 0) {
    {
      std::lock_guard<std::recursive_mutex> hold(cache_);
      names_.erase(host);
    }
    ForgetDirectoriesUnder(host);
    NoteRemoved(host);
    return;
  }
  // A directory that still holds something cannot go, as under DOS.
  if (err == ENOTEMPTY || err == EEXIST) throw DosError(Code(DosCode::AccessDenied), path);
  throw DosError(FailureCode(err, host, true), path);
}

std::vector<std::string> RealDisk::ListFiles(const std::string& dir, const std::string& ext) {
  std::vector<std::string> names;
  std::string host;
  DIR* d = nullptr;
  if (Attempt(dir.empty() ? std::string(".") : dir, NameMatch::AsWritten, host, DirectoryOpener(d))) return names;
  std::string suffix = "." + ext;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden on Unix
    if (name.size() <= suffix.size() ||
        !SameTextIgnoringCase(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      continue;
    // The directory tells the kind of most names: only a link (or a file
    // system that does not say) costs a look at the file itself.
    if (e->d_type != DT_REG) {
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      struct stat st;
      if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.push_back(name);
  }
  closedir(d);
  return names;
}

namespace {

DosDateTime LocalStamp(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

std::vector<DirectoryEntry> RealDisk::ScanDirectory(const std::string& dir) {
  std::string host;
  DIR* d = nullptr;
  if (int err = Attempt(dir.empty() ? std::string(".") : dir, NameMatch::AsWritten, host, DirectoryOpener(d))) {
    int code = FailureCode(err, host, false);
    throw DosError(code == Code(DosCode::FileNotFound) ? Code(DosCode::PathNotFound) : code, dir);
  }
  std::vector<DirectoryEntry> entries;
  const int fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{name, EntryKind::Other, 0, {}};
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0) {
      entry.Kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Directory
                                                                                : EntryKind::Other;
      entry.Size = static_cast<std::uint64_t>(st.st_size);
      entry.Stamp = LocalStamp(st.st_mtime);
    }
    entries.push_back(std::move(entry));
  }
  closedir(d);
  return entries;
}

std::optional<DosDateTime> RealDisk::GetStamp(const std::string& path) {
  std::string host;
  struct stat st;
  if (Attempt(path, NameMatch::AsWritten, host, [&](const std::string& h) { return StatOf(h, st); }) != 0)
    return std::nullopt;
  return LocalStamp(st.st_mtime);
}

void RealDisk::SetStamp(const std::string& path, const DosDateTime& s) {
  std::tm tm{};
  tm.tm_year = s.Year - 1900;
  tm.tm_mon = s.Month - 1;
  tm.tm_mday = s.Day;
  tm.tm_hour = s.Hour;
  tm.tm_min = s.Minute;
  tm.tm_sec = s.Second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  std::string host;
  Attempt(path, NameMatch::AsWritten, host,
          [&](const std::string& h) { return utimensat(AT_FDCWD, h.c_str(), times, 0) == 0 ? 0 : errno; });
}

}  // namespace zlx
