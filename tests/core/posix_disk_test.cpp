// The real disk: DOS error numbers, case-blind names and directory listing.
#include "core/posix_disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/station.h"

// Built with AddressSanitizer (gcc names it one way, clang another).
#if defined(__SANITIZE_ADDRESS__)
#define ZLX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZLX_UNDER_ASAN 1
#endif
#endif

namespace zlx {
namespace {

using test::CodeOf;
using test::FaultyDisk;
using test::TempDir;

// Runs fn in a child process without root's right to ignore permissions (as
// "nobody" when the tests run as root) and returns what fn returned.
int InChild(const std::function<int()>& fn, bool dropRoot) {
  pid_t pid = fork();
  if (pid == 0) {
    if (dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(250);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

std::string WriteAll(Disk& disk, const std::string& path, const std::string& bytes, bool append = false) {
  OutFile out(disk, path, append);
  out.Write(bytes);
  out.Close();
  return path;
}

std::string ReadAll(Disk& disk, const std::string& path) {
  InFile in(disk, path);
  return in.ReadBytes(1 << 20);
}

TEST(DosErrorCode, MapsErrnoToDosNumbers) {
  struct Case {
    int err;
    bool writing;
    int code;
  } cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, false, 3}, {EACCES, false, 5}, {EPERM, true, 5},  {EROFS, true, 5},
      {EMFILE, false, 4}, {ENFILE, true, 4},   {ENOSPC, true, 101}, {EDQUOT, true, 101}, {EFBIG, true, 101},
      {EIO, false, 100},  {EIO, true, 101},    {EISDIR, false, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorCode(c.err, c.writing), c.code) << c.err << " " << c.writing;
}

TEST(RealDisk, ProbeCodes) {
  TempDir dir;
  dir.Write("mail/1.msg", "x");
  RealDisk disk(dir.Path());
  struct Case {
    const char* path;
    int code;
    bool missing;
  } cases[] = {
      {"mail\\1.msg", 0, false},   {"mail", 0, false},          {"mail\\2.msg", 2, true},
      {"nodir\\1.msg", 3, true},   {"mail\\1.msg\\x", 3, true}, {"", 2, true},
      {"MAIL\\1.MSG", 0, false},   {"Mail/1.Msg", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk.Probe(c.path), c.code) << c.path;
    EXPECT_EQ(FileMissing(disk, c.path), c.missing) << c.path;
  }
  EXPECT_TRUE(disk.IsDirectory("mail"));
  EXPECT_TRUE(disk.IsDirectory("MAIL"));
  EXPECT_FALSE(disk.IsDirectory("mail\\1.msg"));
  EXPECT_FALSE(disk.IsDirectory("nothere"));
  EXPECT_FALSE(disk.IsDirectory(""));
}

TEST(RealDisk, FailedOpensCarryTheirDosNumber) {
  TempDir dir;
  dir.Write("mail/1.msg", "x");
  RealDisk disk(dir.Path());
  EXPECT_EQ(CodeOf([&] { disk.OpenRead("mail\\2.msg"); }), 2);
  EXPECT_EQ(CodeOf([&] { disk.OpenRead("nodir\\2.msg"); }), 3);
  EXPECT_EQ(CodeOf([&] { disk.OpenRead("mail\\1.msg\\x"); }), 3);
  EXPECT_EQ(CodeOf([&] { disk.OpenRead("mail"); }), 5);
  EXPECT_EQ(CodeOf([&] { disk.OpenWrite("nodir\\2.msg", false); }), 3);
  EXPECT_EQ(CodeOf([&] { disk.OpenWrite("mail", false); }), 5);
  EXPECT_EQ(CodeOf([&] { disk.Remove("mail\\2.msg"); }), 2);
  EXPECT_EQ(CodeOf([&] { disk.Rename("mail\\2.msg", "mail\\3.msg"); }), 2);
  EXPECT_EQ(CodeOf([&] { disk.Rename("mail\\1.msg", "nodir\\3.msg"); }), 3);
  try {
    disk.OpenRead("mail\\2.msg");
    ADD_FAILURE() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(std::string(e.what()), "Runtime error 2 at mail\\2.msg");
    EXPECT_EQ(e.Path, "mail\\2.msg");
  }
}

// A whole file viewed at once: found as OpenRead finds it and failing with
// its numbers; empty for an empty file (which cannot be mapped); the bytes
// stay whole when the file is renamed or removed while the view is held, and
// after the view has let pages go, in the middle or from the start.
TEST(RealDisk, ViewFileGivesTheWholeFile) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 4096 + 100; ++i) bytes += "\x07LINE" + std::to_string(i) + "\r\n";
  dir.Write("netfiles/0118C011.asf", bytes);
  dir.Write("netfiles/empty.asf", "");
  RealDisk disk(dir.Path());
  EXPECT_TRUE(disk.ViewFile("netfiles\\EMPTY.ASF")->Bytes().empty());
  for (const char* path : {"netfiles\\0118C012.asf", "nodir\\0118C011.asf", "netfiles", "netfiles\\0118C011.asf\\x"})
    EXPECT_EQ(CodeOf([&] { disk.ViewFile(path); }), CodeOf([&] { disk.OpenRead(path); })) << path;
  EXPECT_EQ(CodeOf([&] { disk.ViewFile("netfiles\\0118C012.asf"); }), 2);

  std::unique_ptr<FileView> view = disk.ViewFile("NETFILES\\0118c011.asf");
  ASSERT_EQ(view->Bytes(), bytes);
  disk.Rename("netfiles\\0118C011.asf", "netfiles\\0118C011.bad");
  EXPECT_EQ(view->Bytes(), bytes);
  disk.Remove("netfiles\\0118C011.bad");
  view->Release(4096 + 10, 3 * 4096);  // a stretch in the middle, as a piece of the list lets go behind it
  EXPECT_EQ(view->Bytes(), bytes);
  view->Release(0, 2 * 4096 + 10);
  EXPECT_EQ(view->Bytes(), bytes);
}

// A mapped file cut short by another program while it is viewed: the bytes
// that are gone read as zeros instead of ending the process, and the view
// reports a read fault, as a failed read would. A view of a whole file
// reports nothing.
TEST(RealDisk, AViewOfAFileCutShortIsAReadFault) {
  TempDir dir;
  dir.Write("netfiles/whole.asf", std::string(3 * 4096, 'w'));
  dir.Write("netfiles/cut.asf", std::string(3 * 4096, 'c'));
  RealDisk disk(dir.Path());
  std::unique_ptr<FileView> whole = disk.ViewFile("netfiles\\whole.asf");
  std::unique_ptr<FileView> cut = disk.ViewFile("netfiles\\cut.asf");
  ASSERT_EQ(::truncate((dir.Path() + "/netfiles/cut.asf").c_str(), 4096), 0);
  const std::string_view bytes = cut->Bytes();
  EXPECT_EQ(bytes[10], 'c');
  EXPECT_EQ(bytes[2 * 4096 + 10], '\0');
  EXPECT_EQ(whole->Bytes()[2 * 4096 + 10], 'w');
  EXPECT_EQ(CodeOf([&] { cut->Check(); }), 100);
  EXPECT_EQ(CodeOf([&] { whole->Check(); }), 0);
}

// Only ordinary files are read: a FIFO (whose open would wait for a writer
// for ever), a device, a directory, directly or through a link, are refused
// as NotAFile at once, by OpenRead and ViewFile alike; a link to an ordinary
// file is read through (sysops link lists and texts into place).
TEST(RealDisk, OnlyOrdinaryFilesAreOpenedForReading) {
  TempDir dir;
  dir.Write("real.txt", "bytes");
  ASSERT_EQ(::mkfifo((dir / "fifo.msg").c_str(), 0600), 0);
  dir.MakeDir("dir.msg");
  std::filesystem::create_symlink("/dev/zero", dir / "zero.bbs");
  std::filesystem::create_symlink(dir / "fifo.msg", dir / "tofifo.msg");
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  RealDisk disk(dir.Path());
  struct Case {
    const char* path;
    bool ordinary;
  } cases[] = {{"fifo.msg", false},    {"dir.msg", false},  {"zero.bbs", false}, {"tofifo.msg", false},
               {"/dev/null", false},   {"real.txt", true},  {"link.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (bool view : {false, true}) {
      auto open = [&] {
        if (view) return std::string(disk.ViewFile(c.path)->Bytes());
        return InFile(disk, c.path).ReadBytes(100);
      };
      if (c.ordinary) {
        EXPECT_EQ(open(), "bytes");
        continue;
      }
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const NotAFile& e) {
        EXPECT_EQ(e.Code, 5);
      }
    }
  }
}

// The names the server makes are never written through what is planted
// under them: a symbolic link to another file (a temporary name, a control
// file replaced by way of its temporary name), a dangling link (the lock),
// a FIFO (whose open would wait for a reader). What was there goes, the file
// is made in its place, and what a link pointed at is untouched (a dangling
// target is not created).
TEST(RealDisk, NamesItMakesAreNeverFollowedThroughALink) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(RealDisk&)> act;
    const char* made;  // the name that holds `bytes` afterwards
    const char* bytes;
  } cases[] = {
      {"search results", "tmp1.$$$", [](RealDisk& d) { OutFile(d, "tmp1.$$$").Write("results"); }, "tmp1.$$$",
       "results"},
      {"a control file replaced in one step", "zandrctl.$$$",
       [](RealDisk& d) {
         AsideFile file(d, "zandrlox.ctl", "zandrctl.$$$");
         file.Out().Write("control");
         file.Commit();
       },
       "zandrlox.ctl", "control"},
      {"the lock", "zandrlox.lck", [](RealDisk& d) { EXPECT_NE(d.TryLock("zandrlox.lck"), nullptr); }, "zandrlox.lck",
       ""},
  };
  enum class Planted { Link, DanglingLink, Fifo };
  for (const Case& c : cases) {
    for (Planted planted : {Planted::Link, Planted::DanglingLink, Planted::Fifo}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(static_cast<int>(planted)));
      TempDir dir;
      dir.MakeDir("elsewhere");
      if (planted == Planted::Link) dir.Write("elsewhere/victim", "victim's");
      if (planted == Planted::Fifo) ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0600), 0);
      else std::filesystem::create_symlink(dir / "elsewhere/victim", dir / c.name);
      RealDisk disk(dir.Path());
      c.act(disk);
      EXPECT_EQ(dir.Read("elsewhere/victim"), planted == Planted::Link ? "victim's" : "");
      EXPECT_EQ(dir.Exists("elsewhere/victim"), planted == Planted::Link);
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / c.made)));
      EXPECT_EQ(dir.Read(c.made), c.bytes);
    }
  }
}

// Appending follows a link, as to a log the sysop keeps elsewhere; on a FIFO
// that nobody reads it fails at once instead of waiting.
TEST(RealDisk, AppendingFollowsALinkAndNeverWaitsOnAFifo) {
  TempDir dir;
  dir.Write("elsewhere/zandrlox.log", "old ");
  std::filesystem::create_symlink(dir / "elsewhere/zandrlox.log", dir / "zandrlox.log");
  ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);
  RealDisk disk(dir.Path());
  OutFile(disk, "zandrlox.log", true).Write("line");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "zandrlox.log"));
  EXPECT_EQ(dir.Read("elsewhere/zandrlox.log"), "old line");
  EXPECT_NE(CodeOf([&] { disk.OpenWrite("fifo.log", true); }), 0);
}

// A directory the server makes is taken only when it is one, never a link
// to one: the parts of a reply would be written where the link points.
TEST(RealDisk, ALinkToADirectoryIsNoDirectoryMade) {
  TempDir dir;
  dir.MakeDir("elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "zandrw1.$$$");
  RealDisk disk(dir.Path());
  EXPECT_TRUE(disk.IsSymlink("ZANDRW1.$$$"));
  EXPECT_FALSE(disk.IsSymlink("elsewhere"));
  EXPECT_FALSE(disk.IsSymlink("missing"));
  EXPECT_NE(CodeOf([&] { disk.MakeDirectory("zandrw1.$$$"); }), 0);
  disk.Remove("zandrw1.$$$");
  disk.MakeDirectory("zandrw1.$$$");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(dir / "zandrw1.$$$")));
  EXPECT_TRUE(dir.Exists("elsewhere"));
}

// A move within one file system is one rename: the target replaced under its
// own spelling, the date kept, the source gone.
TEST(RealDisk, MoveFileRenamesWithinOneFileSystem) {
  TempDir dir;
  dir.Write("netfiles/0118C011.asf", "new");
  dir.Write("filelists/0118c011.ASF", "old");
  RealDisk disk(dir.Path());
  const DosDateTime stamp{1995, 3, 4, 10, 20, 30};
  disk.SetStamp("netfiles\\0118C011.asf", stamp);
  EXPECT_TRUE(disk.MoveFile("NETFILES\\0118C011.ASF", "filelists\\0118C011.asf"));
  EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118c011.ASF"});
  EXPECT_EQ(dir.Read("filelists/0118c011.ASF"), "new");
  EXPECT_EQ(disk.GetStamp("filelists\\0118C011.asf"), stamp);
  EXPECT_FALSE(dir.Exists("netfiles/0118C011.asf"));
  EXPECT_EQ(disk.Probe("netfiles\\0118C011.asf"), 2) << "the name is not remembered after the move";
  EXPECT_EQ(CodeOf([&] { disk.MoveFile("netfiles\\0118C011.asf", "filelists\\x.asf"); }), 2);
  EXPECT_EQ(CodeOf([&] { disk.MoveFile("filelists\\0118C011.asf", "nodir\\x.asf"); }), 3);
}

// A link is a second name of the same file, found in any case, replacing
// nothing; across file systems nothing is linked and the caller writes.
TEST(RealDisk, LinkFileGivesASecondNameAndReplacesNothing) {
  TempDir dir;
  dir.Write("site/node-1.html", "page");
  dir.Write("new/taken.html", "other");
  RealDisk disk(dir.Path());
  EXPECT_TRUE(disk.LinkFile("SITE\\NODE-1.HTML", "new\\node-1.html"));
  struct stat a {}, b {};
  ASSERT_EQ(::stat((dir / "site/node-1.html").c_str(), &a), 0);
  ASSERT_EQ(::stat((dir / "new/node-1.html").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(disk.Probe("new\\node-1.html"), 0) << "the new name is remembered";
  EXPECT_EQ(CodeOf([&] { disk.LinkFile("site\\node-1.html", "new\\TAKEN.HTML"); }), 5);
  EXPECT_EQ(dir.Read("new/taken.html"), "other");
  EXPECT_EQ(CodeOf([&] { disk.LinkFile("site\\none.html", "new\\none.html"); }), 2);
  EXPECT_EQ(CodeOf([&] { disk.LinkFile("site\\node-1.html", "nodir\\node-1.html"); }), 3);
  struct stat shm {};
  if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != a.st_dev) {
    const std::string other = "/dev/shm/zlx-link-" + std::to_string(::getpid()) + ".html";
    EXPECT_FALSE(disk.LinkFile("site\\node-1.html", other));
    EXPECT_EQ(disk.Probe(other), 2);
  }
}

// A copy from where the file read from stands onto the end of the file
// written, the same whether the kernel copies (both files at the same place
// within 64 KB), the bytes go through a buffer (a copy shifted against the
// file written), the kernel refuses (a file opened to append, another file
// system), or the file read from ends first.
struct AppendCase {
  const char* name;
  std::string target;  // under the temporary directory, or absolute
  bool append;
  std::uint64_t bytes;
  std::uint64_t copied;
  std::size_t skipped = 10;  // read from the source before the copy; the target holds 5 bytes
};

class RealDiskAppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(RealDiskAppendTest, CopiesTheNextBytesOntoTheEnd) {
  const AppendCase& c = GetParam();
  TempDir dir;
  std::string source(3u << 20, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  dir.Write("old/catalogue.json", source);
  std::string target = c.target;
  if (target.front() == '/') {
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
      GTEST_SKIP() << "no second file system at /dev/shm";
    target += std::to_string(::getpid());
  } else {
    dir.Write(target, "head;");
  }
  RealDisk disk(dir.Path());
  auto in = disk.OpenRead("OLD/CATALOGUE.JSON");
  std::string skipped(c.skipped, '\0');
  ASSERT_EQ(in->Read(skipped.data(), skipped.size()), skipped.size());
  std::string before;
  {
    auto out = disk.OpenWrite(target, c.append);
    if (!c.append) out->Write("head;", 5);
    EXPECT_EQ(disk.AppendFrom(*in, c.bytes, *out), c.copied);
    out->Write(";tail", 5);
    out->Close();
  }
  std::ifstream written(target.front() == '/' ? target : dir / target, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "head;" + source.substr(c.skipped, c.copied) + ";tail");
  char next = 0;
  EXPECT_EQ(in->Read(&next, 1), c.copied == c.bytes ? 1u : 0u) << "the file read from stands past the copy";
  if (target.front() == '/') ::unlink(target.c_str());
}

const AppendCase kAppendCases[] = {
    {"into_a_new_file", "new/catalogue.json", false, (2u << 20) + 12345, (2u << 20) + 12345},
    {"into_a_new_file_at_the_same_place", "new/catalogue.json", false, (2u << 20) + 12345, (2u << 20) + 12345, 5},
    {"into_a_new_file_64k_further_on", "new/catalogue.json", false, (2u << 20) + 12345, (2u << 20) + 12345,
     (1u << 16) + 5},
    {"into_a_file_opened_to_append", "new/catalogue.json", true, (2u << 20) + 12345, (2u << 20) + 12345},
    {"onto_another_file_system", "/dev/shm/zlx-append-", false, (2u << 20) + 12345, (2u << 20) + 12345},
    {"past_the_end_of_the_file_read", "new/catalogue.json", false, 4u << 20, (3u << 20) - 10},
    {"of_nothing", "new/catalogue.json", false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Targets, RealDiskAppendTest, ::testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy onto a full disk fails as the writes would, with error 101.
TEST(RealDisk, AppendFromOntoAFullDiskIsError101) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  dir.Write("old/catalogue.json", std::string(100000, 'x'));
  RealDisk disk(dir.Path());
  auto in = disk.OpenRead("old/catalogue.json");
  auto out = disk.OpenWrite("/dev/full", false);
  EXPECT_EQ(CodeOf([&] { disk.AppendFrom(*in, 100000, *out); }), Code(DosCode::DiskFull));
}

// Across file systems nothing is moved and the caller is told to copy.
TEST(RealDisk, MoveFileAcrossFileSystemsChangesNothing) {
  TempDir dir;
  dir.Write("filelists/keep.txt", "x");
  struct stat here {}, shm {};
  if (::stat(dir.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string source = "/dev/shm/zlx-move-" + std::to_string(::getpid()) + ".asf";
  { std::ofstream(source) << "list"; }
  RealDisk disk(dir.Path());
  EXPECT_FALSE(disk.MoveFile(source, "filelists\\0118C011.asf"));
  EXPECT_EQ(disk.Probe(source), 0);
  EXPECT_FALSE(dir.Exists("filelists/0118C011.asf"));
  ::unlink(source.c_str());
}

// The write probe foretells what opening for appending would do, without
// opening (or creating) anything.
TEST(RealDisk, ProbeWriteForetellsTheOpen) {
  TempDir dir;
  dir.Write("mail/1.msg", "x");
  dir.Write("ro/open.txt", "x");
  dir.Write("ro/locked.txt", "x");
  chmod((dir / "ro/open.txt").c_str(), 0666);
  chmod((dir / "ro/locked.txt").c_str(), 0444);
  chmod((dir / "ro").c_str(), 0555);
  chmod((dir / "mail").c_str(), 0777);
  chmod((dir / "mail/1.msg").c_str(), 0666);
  const std::string root = dir.Path();
  struct Case {
    const char* Path;
    int Code;
  } cases[] = {{"mail\\1.msg", 0},  {"MAIL\\2.MSG", 0},   {"mail", 5},        {"nodir\\x.log", 3},
               {"ro\\open.txt", 0}, {"ro\\new.txt", 5},   {"ro\\locked.txt", 5}};
  const std::vector<std::string> before = dir.List("mail");
  for (const Case& c : cases) {
    std::string path = c.Path;
    EXPECT_EQ(InChild([&] { RealDisk d(root); return d.ProbeWrite(path); }, true), c.Code) << c.Path;
  }
  EXPECT_EQ(dir.List("mail"), before);
  for (const Case& c : cases) {
    std::string path = c.Path;
    EXPECT_EQ(InChild([&] { RealDisk d(root); return CodeOf([&] { d.OpenWrite(path, true); }); }, true), c.Code)
        << c.Path;
  }
  EXPECT_EQ(RealDisk(root).ProbeWrite(""), 2);
}

TEST(RealDisk, FullDiskIsError101) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  RealDisk disk;
  EXPECT_EQ(CodeOf([&] { WriteAll(disk, "/dev/full", "x"); }), 101);
}

TEST(RealDisk, DeniedAccessIsError5) {
  TempDir dir;
  dir.Write("ro/old.txt", "old");
  dir.Write("closed/inside.txt", "x");
  chmod((dir / "ro").c_str(), 0555);
  chmod((dir / "closed").c_str(), 0);
  const std::string root = dir.Path();
  EXPECT_EQ(InChild([&] { RealDisk d(root); return CodeOf([&] { WriteAll(d, "ro\\new.txt", "x"); }); }, true), 5);
  EXPECT_EQ(InChild([&] { RealDisk d(root); return CodeOf([&] { d.Remove("ro\\old.txt"); }); }, true), 5);
  EXPECT_EQ(InChild([&] { RealDisk d(root); return d.Probe("closed\\inside.txt"); }, true), 5);
  EXPECT_EQ(InChild([&] { RealDisk d(root); return FileMissing(d, "closed\\inside.txt") ? 1 : 0; }, true), 1);
}

TEST(RealDisk, TooManyOpenFilesIsError4) {
  TempDir dir;
  dir.Write("a.txt", "x");
  const std::string root = dir.Path();
#if defined(ZLX_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizer runtime needs file descriptors of its own for its checks";
#endif
  int code = InChild(
      [&] {
        struct rlimit lim = {3, 3};  // stdin, stdout and stderr use them all
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 252;
        RealDisk d(root);
        return CodeOf([&] { d.OpenRead("a.txt"); });
      },
      false);
  EXPECT_EQ(code, 4);
}

TEST(RealDisk, NamesResolveWithoutRegardToCase) {
  TempDir dir;
  dir.Write("NetMail/Req.MSG", "request");
  RealDisk disk(dir.Path());
  EXPECT_EQ(ReadAll(disk, "netmail\\req.msg"), "request");
  EXPECT_EQ(ReadAll(disk, "NETMAIL\\REQ.MSG"), "request");
  EXPECT_EQ(ReadAll(disk, "NetMail/Req.MSG"), "request");
  // A new file goes into the existing directory, whatever case names it.
  WriteAll(disk, "NETMAIL\\new.msg", "n");
  EXPECT_EQ(dir.List("NetMail"), (std::vector<std::string>{"Req.MSG", "new.msg"}));
  EXPECT_FALSE(dir.Exists("NETMAIL"));
}

TEST(RealDisk, CreatingReplacesATwinInAnotherCase) {
  TempDir dir;
  dir.Write("mail/OLD.MSG", "old and longer");
  RealDisk disk(dir.Path());
  WriteAll(disk, "mail\\old.msg", "new");
  EXPECT_EQ(dir.List("mail"), (std::vector<std::string>{"OLD.MSG"}));
  EXPECT_EQ(dir.Read("mail/OLD.MSG"), "new");
  WriteAll(disk, "mail\\Old.Msg", "+more", true);
  EXPECT_EQ(dir.Read("mail/OLD.MSG"), "new+more");

  dir.Write("mail/aka.tmp", "replacement");
  disk.Rename("mail\\aka.tmp", "mail\\old.msg");
  EXPECT_EQ(dir.List("mail"), (std::vector<std::string>{"OLD.MSG"}));
  EXPECT_EQ(dir.Read("mail/OLD.MSG"), "replacement");
  disk.Remove("MAIL\\OLD.msg");
  EXPECT_TRUE(dir.List("mail").empty());
}

// Names are looked up case-blind from a remembered listing of each directory;
// the listing follows the server's own changes and is read again whenever the
// directory has changed behind its back.
TEST(RealDisk, RememberedNamesFollowEveryChange) {
  TempDir dir;
  dir.Write("netmail/A.MSG", "a");
  RealDisk disk(dir.Path());
  EXPECT_EQ(disk.Probe("netmail\\a.msg"), 0);

  dir.Write("netmail/B.MSG", "b");  // another program, a moment later
  struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "netmail").c_str(), later, 0), 0);
  EXPECT_EQ(disk.Probe("netmail\\b.msg"), 0);

  for (int n = 1; n <= 50; ++n) OutFile(disk, "netmail\\tmp" + std::to_string(n) + ".$$$").Close();
  EXPECT_EQ(disk.Probe("NETMAIL\\TMP50.$$$"), 0);
  disk.Remove("NETMAIL\\TMP50.$$$");
  EXPECT_EQ(disk.Probe("netmail\\tmp50.$$$"), Code(DosCode::FileNotFound));
  disk.Rename("netmail\\tmp49.$$$", "netmail\\Moved.Msg");
  EXPECT_EQ(disk.Probe("NETMAIL\\MOVED.MSG"), 0);
  EXPECT_EQ(disk.Probe("netmail\\TMP49.$$$"), Code(DosCode::FileNotFound));
  EXPECT_TRUE(dir.Exists("netmail/Moved.Msg"));
}

// Two directories swap their names in one step (a new site and the one it
// replaces); what the disk knew of the names beneath either follows them.
TEST(RealDisk, ExchangeSwapsTwoDirectories) {
  TempDir dir;
  dir.Write("Site/Index.html", "old");
  dir.Write("Site/gone.html", "old page");
  dir.Write("site.new/index.html", "new");
  RealDisk disk(dir.Path());
  ASSERT_EQ(ReadAll(disk, "site\\INDEX.HTML"), "old");
  ASSERT_EQ(disk.Probe("SITE.NEW\\INDEX.HTML"), 0);
  EXPECT_TRUE(disk.Exchange("site.new", "site"));
  EXPECT_EQ(ReadAll(disk, "site\\INDEX.HTML"), "new");
  EXPECT_EQ(disk.Probe("site\\gone.html"), Code(DosCode::FileNotFound));
  EXPECT_EQ(ReadAll(disk, "site.new\\INDEX.HTML"), "old");
  EXPECT_EQ(ReadAll(disk, "SITE.NEW\\Gone.Html"), "old page");
  EXPECT_EQ(dir.List("."), (std::vector<std::string>{"Site", "site.new"}));
  EXPECT_EQ(CodeOf([&] { disk.Exchange("site", "none"); }), Code(DosCode::FileNotFound));
  EXPECT_EQ(CodeOf([&] { disk.Exchange("nodir\\x", "site"); }), Code(DosCode::PathNotFound));
  EXPECT_EQ(ReadAll(disk, "site\\index.html"), "new");
}

// Threads share one disk: each creates files of its own in one directory,
// by names in another case than the directory's, and reads them back by yet
// another, while the others change the names the disk knows there. A disk
// that passes its calls on to this one, with state of its own, is not
// taken to be safe unless it says so.
TEST(RealDisk, ThreadsShareTheDiskAndItsNames) {
  TempDir dir;
  dir.MakeDir("Shared");
  RealDisk disk(dir.Path());
  ASSERT_TRUE(SharedByThreads(disk));
  test::FaultyDisk faulty(disk);
  EXPECT_FALSE(SharedByThreads(faulty));
  faulty.ShareByThreads();
  EXPECT_TRUE(SharedByThreads(faulty));
  constexpr int kThreads = 8, kFiles = 60;
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
        WriteAll(disk, "shared\\" + name + ".HTML", name);
        std::string lower = name;
        lower[0] = 't';
        if (ReadAll(disk, "SHARED\\" + lower + ".html") != name) ++wrong[t];
        if (i % 3 == 0) disk.Remove("Shared\\" + lower + ".Html");
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  EXPECT_EQ(disk.ListFiles("shared", "html").size(), std::size_t{kThreads * (kFiles - kFiles / 3)});
}

// Directories are resolved once per run; one that another program renames
// (to another spelling) while the server runs is still found by every call.
TEST(RealDisk, ADirectoryRenamedBehindItsBackIsFollowed) {
  TempDir dir;
  dir.Write("NetMail/a.msg", "a");
  RealDisk disk(dir.Path());
  ASSERT_EQ(disk.Probe("netmail\\a.msg"), 0);
  struct Case {
    const char* what;
    std::function<void(Disk&)> call;
    const char* expectedFile;  // below the directory's current spelling; "" for none
  } cases[] = {
      {"probe", [](Disk& d) { EXPECT_EQ(d.Probe("netmail\\A.MSG"), 0); }, "a.msg"},
      {"read", [](Disk& d) { EXPECT_EQ(ReadAll(d, "netmail\\a.msg"), "a"); }, "a.msg"},
      {"stamp", [](Disk& d) { EXPECT_TRUE(d.GetStamp("netmail\\a.msg").has_value()); }, "a.msg"},
      {"is a directory", [](Disk& d) { EXPECT_TRUE(d.IsDirectory("netmail")); }, "a.msg"},
      {"list", [](Disk& d) { EXPECT_EQ(d.ListFiles("netmail", "msg").size(), 1u); }, "a.msg"},
      {"write", [](Disk& d) { WriteAll(d, "netmail\\b.msg", "b"); }, "b.msg"},
      {"create new", [](Disk& d) { EXPECT_NE(d.OpenNew("netmail\\1.$$$"), nullptr); }, "1.$$$"},
      {"rename new", [](Disk& d) { EXPECT_TRUE(d.RenameNew("netmail\\1.$$$", "netmail\\1.msg")); }, "1.msg"},
      {"rename", [](Disk& d) { d.Rename("netmail\\1.msg", "netmail\\2.msg"); }, "2.msg"},
      {"remove", [](Disk& d) { d.Remove("netmail\\2.msg"); }, ""},
  };
  const char* spellings[] = {"NETMAIL", "netmail", "Netmail", "NetMail"};
  std::string now = "NetMail";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string next = spellings[n++ % 4];
    ASSERT_EQ(::rename((dir / now).c_str(), (dir / next).c_str()), 0);
    now = next;
    c.call(disk);
    EXPECT_EQ(dir.List(".").size(), 1u);  // no second directory made on the way
    if (*c.expectedFile) {
      EXPECT_TRUE(dir.Exists(now + "/" + c.expectedFile));
    }
  }
  EXPECT_EQ(dir.List(now), (std::vector<std::string>{"a.msg", "b.msg"}));
}

// A directory gone behind the server's back is path-not-found, as before it
// was ever resolved.
TEST(RealDisk, ADirectoryRemovedBehindItsBackIsError3) {
  TempDir dir;
  dir.Write("netmail/a.msg", "a");
  RealDisk disk(dir.Path());
  ASSERT_EQ(disk.Probe("NETMAIL\\a.msg"), 0);
  ASSERT_EQ(::unlink((dir / "netmail/a.msg").c_str()), 0);
  ASSERT_EQ(::rmdir((dir / "netmail").c_str()), 0);
  EXPECT_EQ(disk.Probe("NETMAIL\\a.msg"), Code(DosCode::PathNotFound));
  EXPECT_EQ(CodeOf([&] { WriteAll(disk, "NETMAIL\\b.msg", "b"); }), Code(DosCode::PathNotFound));
  EXPECT_EQ(CodeOf([&] { disk.OpenNew("NETMAIL\\1.$$$"); }), Code(DosCode::PathNotFound));
}

// Two names that differ only in case (another program's doing): a name asked
// for in one of their spellings is that file, never its twin.
TEST(RealDisk, TwinsInCaseAreEachTheirOwnFile) {
  TempDir dir;
  dir.Write("mail/a.msg", "lower");
  dir.Write("mail/A.MSG", "upper");
  RealDisk disk(dir.Path());
  EXPECT_EQ(ReadAll(disk, "mail\\a.msg"), "lower");
  EXPECT_EQ(ReadAll(disk, "mail\\A.MSG"), "upper");
  WriteAll(disk, "mail\\a.msg", "lower again");
  WriteAll(disk, "mail\\A.MSG", "upper again");
  EXPECT_EQ(dir.Read("mail/a.msg"), "lower again");
  EXPECT_EQ(dir.Read("mail/A.MSG"), "upper again");
  EXPECT_EQ(disk.OpenNew("mail\\A.msg"), nullptr);
  disk.Remove("mail\\A.MSG");
  EXPECT_EQ(dir.List("mail"), (std::vector<std::string>{"a.msg"}));
  EXPECT_EQ(ReadAll(disk, "MAIL\\A.MSG"), "lower again");
}

TEST(RealDisk, ListFilesTakesOrdinaryFilesOfTheExtension) {
  TempDir dir;
  for (const char* name : {"1.msg", "2.MSG", "3.Msg", "notes.txt", ".hidden.msg", "x.msgs", "msg", "5.msg.bak"})
    dir.Write(std::string("mail/") + name, "x");
  dir.MakeDir("mail/4.msg");
  // A link counts as what it leads to: a file, or nothing.
  std::filesystem::create_symlink("1.msg", dir.Path() + "/mail/6.msg");
  std::filesystem::create_symlink("gone.txt", dir.Path() + "/mail/7.msg");
  std::filesystem::create_symlink("4.msg", dir.Path() + "/mail/8.msg");
  ASSERT_EQ(mkfifo((dir.Path() + "/mail/9.msg").c_str(), 0600), 0);
  RealDisk disk(dir.Path());
  std::vector<std::string> names = disk.ListFiles("MAIL", "msg");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.MSG", "3.Msg", "6.msg"}));
  names = disk.ListFiles("mail\\", "MSG");
  EXPECT_EQ(names.size(), 4u);
  EXPECT_TRUE(disk.ListFiles("nothere", "msg").empty());
}

}  // namespace
}  // namespace zlx
