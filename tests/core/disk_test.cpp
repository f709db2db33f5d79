// The platform layer: DOS error numbers, case-blind names, directory listing,
// byte-exact copies, DOS text lines and files replaced in one step.
#include "core/files.h"
#include "core/posix_disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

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

using test::FaultyDisk;
using test::TempDir;

// The DOS code of the DosError that fn throws, or 0 when it throws none.
int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DosError& e) {
    return e.Code;
  }
  return 0;
}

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

TEST(RealDisk, ListFilesTakesOrdinaryFilesOfTheExtension) {
  TempDir dir;
  for (const char* name : {"1.msg", "2.MSG", "3.Msg", "notes.txt", ".hidden.msg", "x.msgs", "msg", "5.msg.bak"})
    dir.Write(std::string("mail/") + name, "x");
  dir.MakeDir("mail/4.msg");
  RealDisk disk(dir.Path());
  std::vector<std::string> names = disk.ListFiles("MAIL", "msg");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.MSG", "3.Msg"}));
  names = disk.ListFiles("mail\\", "MSG");
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(disk.ListFiles("nothere", "msg").empty());
}

TEST(CopyFile, ByteExactWithTheSourceDate) {
  TempDir dir;
  const std::string bytes("head\0\x1a\r\n\x8d\xff tail\x1a", 16);
  dir.Write("in/1.msg", bytes);
  dir.Write("in/empty.msg", "");
  dir.Write("out/1.msg", std::string(100, 'z'));  // longer; must be replaced whole
  DosDateTime date{1993, 1, 15, 10, 20, 30};
  dir.SetDate("in/1.msg", date);
  dir.SetDate("in/empty.msg", date);
  RealDisk disk(dir.Path());
  CopyFile(disk, "in\\1.msg", "out\\1.msg");
  CopyFile(disk, "in\\empty.msg", "out\\2.msg");
  EXPECT_EQ(dir.Read("out/1.msg"), bytes);
  EXPECT_EQ(dir.Read("out/2.msg"), "");
  EXPECT_EQ(disk.GetStamp("out\\1.msg"), date);
  EXPECT_EQ(disk.GetStamp("out\\2.msg"), date);
  EXPECT_EQ(dir.Read("in/1.msg"), bytes);
}

TEST(CopyFile, FailureToWriteStopsWithItsCode) {
  TempDir dir;
  dir.Write("in/1.msg", "x");
  RealDisk real(dir.Path());
  FaultyDisk disk(real);
  disk.FailOn(FaultyDisk::kWrite, "out", 101);
  dir.MakeDir("out");
  EXPECT_EQ(CodeOf([&] { CopyFile(disk, "in\\1.msg", "out\\1.msg"); }), 101);
  EXPECT_EQ(CodeOf([&] { CopyFile(real, "in\\1.msg", "nodir\\1.msg"); }), 3);
}

TEST(FileDateText, SixCharactersYearModulo100) {
  struct Case {
    DosDateTime date;
    const char* text;
  } cases[] = {
      {{1993, 1, 15}, "930115"}, {{1984, 10, 5}, "841005"}, {{2025, 1, 15}, "250115"},
      {{2000, 3, 1}, "000301"},  {{2079, 12, 31}, "791231"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileDateText(c.date), c.text);
  TempDir dir;
  dir.Write("list.asf", "x");
  dir.SetDate("list.asf", {2026, 12, 1, 8, 0, 0});
  RealDisk disk(dir.Path());
  EXPECT_EQ(FileDateText(disk, "LIST.ASF"), "261201");
  EXPECT_EQ(FileDateText(disk, "none.asf"), "");
}

TEST(JoinPath, ExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("netmail", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail\\", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail/", "1.msg"), "netmail/1.msg");
  EXPECT_EQ(JoinPath("", "1.msg"), "1.msg");
}

std::vector<std::string> TextLines(const std::string& bytes) {
  TempDir dir;
  dir.Write("t.txt", bytes);
  RealDisk disk(dir.Path());
  TextReader reader(disk, "t.txt");
  std::vector<std::string> lines;
  for (std::string line; reader.ReadLine(line);) lines.push_back(line);
  return lines;
}

TEST(TextReader, DosLinesAndLoneLineFeeds) {
  using L = std::vector<std::string>;
  struct Case {
    std::string bytes;
    L lines;
  } cases[] = {
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"last", {"last"}},
      {"a\r\n\x1a" "b\r\n", {"a"}},
      {"a\x1a" "b", {"a"}},
      {std::string("a\0b\r", 4), {std::string("a\0b", 3)}},
      {std::string(300, 'x') + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextLines(c.bytes), c.lines) << c.bytes;
}

TEST(OutFile, LinesEndInCrLfAndAppendKeepsTheOld) {
  TempDir dir;
  RealDisk disk(dir.Path());
  {
    OutFile out(disk, "f.txt");
    out.Line("one");
    out.Put('x');
  }  // closed by its destructor
  {
    OutFile out(disk, "F.TXT", true);
    out.Line("two");
    out.Close();
  }
  EXPECT_EQ(dir.Read("f.txt"), "one\r\nxtwo\r\n");
}

TEST(AsideFile, OldFileStaysWholeUnlessCommitted) {
  TempDir dir;
  dir.Write("zandrlox.aka", "old content\r\n");
  RealDisk real(dir.Path());
  {
    AsideFile aside(real, "zandrlox.aka", "zandraka.$$$");
    aside.Out().Line("half written");
  }
  EXPECT_EQ(dir.Read("zandrlox.aka"), "old content\r\n");
  EXPECT_FALSE(dir.Exists("zandraka.$$$"));

  FaultyDisk faulty(real);
  faulty.FailOn(FaultyDisk::kRename, "zandrlox.aka", 5);
  EXPECT_EQ(CodeOf([&] {
              AsideFile aside(faulty, "zandrlox.aka", "zandraka.$$$");
              aside.Out().Line("new content");
              aside.Commit();
            }),
            5);
  EXPECT_EQ(dir.Read("zandrlox.aka"), "old content\r\n");
  EXPECT_FALSE(dir.Exists("zandraka.$$$"));

  {
    AsideFile aside(real, "ZANDRLOX.AKA", "zandraka.$$$");
    aside.Out().Line("new content");
    aside.Commit();
  }
  EXPECT_EQ(dir.Read("zandrlox.aka"), "new content\r\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"zandrlox.aka"}));
}

}  // namespace
}  // namespace zlx
