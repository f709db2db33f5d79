// The run sequence in-process: the command line, the start-up check, the
// message loop with its backups, and what a failed file operation leaves.
#include "server.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::FaultyDisk;
using test::TempDir;
using test::TestMessage;
using test::TestRun;
using Lines = std::vector<std::string>;

TEST(ReadProgramOptions, DashCNamesTheConfiguration) {
  struct Case {
    std::vector<std::string> args;
    const char* name;
    Lines console;
  } cases[] = {
      {{}, "zandrlox.cfg", {}},
      {{"-cone.cfg"}, "one.cfg", {}},
      {{"-c"}, "zandrlox.cfg", {"Error opening  as configuration file."}},
      {{"-Cone.cfg"}, "zandrlox.cfg", {}},
      {{"-c one.cfg"}, "zandrlox.cfg", {"Error opening  one.cfg as configuration file."}},
      {{"-cmissing.cfg"}, "zandrlox.cfg", {"Error opening missing.cfg as configuration file."}},
      {{"-cone.cfg", "-ctwo.cfg"}, "two.cfg", {}},
      {{"-cone.cfg", "-cmissing.cfg"}, "one.cfg", {"Error opening missing.cfg as configuration file."}},
      {{"-c", "one.cfg"}, "one.cfg", {}},
      {{"-c", "missing.cfg"}, "zandrlox.cfg", {"Error opening missing.cfg as configuration file."}},
      {{"-c", "one.cfg", "-c", "two.cfg"}, "two.cfg", {}},
      {{"-c", "--check"}, "zandrlox.cfg", {"Error opening  as configuration file."}},
      {{"x", "-c", "/c", "c", "--", "-cONE.CFG"}, "ONE.CFG", {"Error opening /c as configuration file."}},
      {{"x", "-c"}, "zandrlox.cfg", {"Error opening  as configuration file."}},
  };
  TempDir dir;
  dir.Write("one.cfg", "");
  dir.Write("two.cfg", "");
  for (const Case& c : cases) {
    TestRun t(dir.Path());
    ReadProgramOptions(t.run, c.args);
    EXPECT_EQ(t.run.config.ConfigFileName, c.name) << ::testing::PrintToString(c.args);
    EXPECT_EQ(t.Lines(), c.console) << ::testing::PrintToString(c.args);
  }
}

// The exit code and the console text cut into lines. The banner takes the first two, so tests find
// the first real message at index 2.
struct Result {
  int code;
  Lines console;
};

// Runs ProgramMain over the station at a fixed time, on the given disk or, with none, on a plain
// RealDisk.
Result Main(TempDir& dir, Disk* disk = nullptr, std::vector<std::string> args = {}) {
  RealDisk real(dir.Path());
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  int code = ProgramMain(args, disk ? *disk : real, clock, console);
  TestRun lines(dir.Path());
  lines.console << console.str();
  return {code, lines.Lines()};
}

TestMessage Request(const std::string& from, std::vector<std::string> lines = {"HELP"}) {
  TestMessage m;
  m.From = from;
  m.Lines = std::move(lines);
  return m;
}

TEST(ProgramMain, BannerAndExitLine) {
  TempDir dir;
  test::BuildStation(dir);
  // The two lines are the month and day of the fixed clock, 12 and 22. Without the file the
  // maintenance would print a line of its own and the count of four would not hold.
  dir.Write("zandrlox.ctl", "12\r\n22\r\n");  // maintenance done today already
  Result r = Main(dir);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.console.size(), 4u);
  // The text up to V1.10 is 42 characters long; with the nine blanks the credit starts at index
  // 51, the one looked at next.
  EXPECT_EQ(r.console[0].rfind("Zanderlox - Archive Server Processor V1.10         ", 0), 0u) << r.console[0];
  EXPECT_NE(r.console[0][51], ' ');  // nine blanks, then the credit
  EXPECT_FALSE(r.console[1].empty());
  EXPECT_EQ(r.console[2], "No inbound netmail.");
  EXPECT_EQ(r.console[3], "Exiting with errorlevel 0");
}

TEST(ProgramMain, StartupFailureShowsEveryProblemAndTouchesNothing) {
  TempDir dir;
  test::BuildStation(dir);
  // Three faults at once: no address, BACKUP without BACKUPDIR and, below, no help file. The
  // console must name them in this order, not stop at the first.
  dir.Write("zandrlox.cfg", "NETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\nLOG\r\nBACKUP\r\n");
  std::filesystem::remove(dir / "zandrhlp.txt");
  dir.Write("netmail/1.msg", Request("Joe").Encode());
  Result r = Main(dir);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(Lines(r.console.begin() + 2, r.console.end()),
            (Lines{"System Address undefined.", "Message backup directory undefined.",
                   "Help file ZANDRHLP.TXT is missing.", "Exiting with errorlevel 3"}));
  EXPECT_FALSE(dir.Exists("zandrlox.log"));
  EXPECT_EQ(dir.List("netmail"), (Lines{"1.msg"}));
}

TEST(ProgramMain, MissingConfigurationFile) {
  TempDir dir;
  Result r = Main(dir, nullptr, {"-cother.cfg"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.console[2], "Error opening other.cfg as configuration file.");
  EXPECT_EQ(r.console[3], "Could not open zandrlox.cfg");
  EXPECT_EQ(r.console.back(), "Exiting with errorlevel 3");
  // A run in a directory that is no station leaves nothing there: no lock, no registry.
  EXPECT_EQ(dir.List(), Lines{});
}

// The lock of a station that ran before stays in place through a failed start-up.
TEST(ProgramMain, AStartupFailureKeepsALockThatWasThere) {
  TempDir dir;
  dir.Write("zandrlox.lck", "");
  EXPECT_EQ(Main(dir).code, 3);
  EXPECT_EQ(dir.List(), Lines{"zandrlox.lck"});
}

TEST(ProgramMain, LogCreatedThenAppended) {
  TempDir dir;
  test::BuildStation(dir, {"LOG\r\n"});
  EXPECT_EQ(Main(dir).code, 0);
  EXPECT_EQ(dir.Read("zandrlox.log"), "22 Dec 26 10:30:00  Successful completion.\r\n");
  // The addressee decides, not the sender: a message from Sysop is a request, while the one to
  // Sysop below is someone else's mail.
  dir.Write("netmail/4.msg", Request("Sysop").Encode());
  dir.Write("netmail/5.msg", [] {
    TestMessage m = Request("Someone");
    m.To = "Sysop";
    return m.Encode();
  }());
  EXPECT_EQ(Main(dir).code, 2);
  Lines log = test::LogTexts(dir);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "Successful completion.");
  EXPECT_EQ(log.back(), "Successful completion.");
  EXPECT_NE(std::find(log.begin(), log.end(), "Processed message from Sysop at 1:100/5."), log.end());
}

TEST(ProgramMain, MessagesInOrderWithNumberedBackups) {
  TempDir dir;
  test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  for (int n = 1; n <= 9; ++n) dir.Write("backup/" + std::to_string(n) + ".msg", "old");
  std::string third = Request("Alice").Encode(), seventh = Request("Bob").Encode();
  TestMessage other = Request("Carol");
  other.To = "Sysop";
  dir.Write("netmail/3.msg", third);
  // Message 5 is passed over and uses up no copy number: 3 is copied as 10 and 7 as 11.
  dir.Write("netmail/5.msg", other.Encode());
  dir.Write("netmail/7.msg", seventh);
  Result r = Main(dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.console.back(), "Exiting with errorlevel 2");
  EXPECT_EQ(dir.Read("backup/10.msg"), third);
  EXPECT_EQ(dir.Read("backup/11.msg"), seventh);
  EXPECT_FALSE(dir.Exists("backup/12.msg"));
  // The requests are gone, the other message stays, replies follow the highest number.
  EXPECT_EQ(dir.List("netmail"), (Lines{"5.msg", "8.msg", "9.msg"}));
  EXPECT_EQ(dir.Read("netmail/5.msg"), other.Encode());
  EXPECT_EQ(test::LoadMessage(dir, "netmail/8.msg").To(), "Alice");
  EXPECT_EQ(test::LoadMessage(dir, "netmail/9.msg").To(), "Bob");
}

// A name in the backup directory that the scan does not count (here a
// directory another tool made) is never written over: the copy takes the
// next number.
TEST(ProgramMain, ABackupCopyNeverReplacesAFile) {
  TempDir dir;
  test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  dir.MakeDir("backup/1.msg");
  dir.Write("backup/1.msg/keep.txt", "kept");
  std::string request = Request("Alice").Encode();
  dir.Write("netmail/1.msg", request);
  EXPECT_EQ(Main(dir).code, 2);
  EXPECT_EQ(dir.Read("backup/1.msg/keep.txt"), "kept");
  EXPECT_EQ(dir.Read("backup/2.msg"), request);
  EXPECT_EQ(dir.List("backup"), (Lines{"1.msg", "2.msg"}));
}

TEST(ProgramMain, AllForOthersIsErrorlevel1) {
  TempDir dir;
  test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  TestMessage m = Request("Joe");
  m.To = "Sysop";
  dir.Write("netmail/2.msg", m.Encode());
  Result r = Main(dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.console.back(), "Exiting with errorlevel 1");
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg"}));
  EXPECT_TRUE(dir.List("backup").empty());
}

TEST(ProgramMain, ReplyWrittenThisRunIsNotServed) {
  TempDir dir;
  test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  TestMessage m = Request("Zanderlox Fan");  // its reply goes to a server name at a server address
  // Were the new reply taken up as a request in the same run, there would be a second copy in
  // backup and a 3.msg in netmail.
  m.Orig = {1, 396, 1, 0};
  dir.Write("netmail/1.msg", m.Encode());
  EXPECT_EQ(Main(dir).code, 2);
  EXPECT_EQ(dir.List("backup"), (Lines{"1.msg"}));
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg"}));
  EXPECT_EQ(test::LoadMessage(dir, "netmail/2.msg").To(), "Zanderlox Fan");
}

TEST(ProgramMain, ShortMessageIsSkippedAndTheNextServed) {
  TempDir dir;
  test::BuildStation(dir);
  // Nine bytes cannot hold a message header. The file is named once on the console and stays as it
  // is, and the run goes on to 2.msg.
  dir.Write("netmail/1.msg", "truncated");
  dir.Write("netmail/2.msg", Request("Joe").Encode());
  Result r = Main(dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(dir.Read("netmail/1.msg"), "truncated");
  EXPECT_EQ(std::count_if(r.console.begin(), r.console.end(),
                          [](const std::string& l) { return l.find("netmail\\1.msg") != std::string::npos; }),
            1);
  EXPECT_EQ(dir.List("netmail"), (Lines{"1.msg", "3.msg"}));
}

// What a station may find under a name the run opens that is no ordinary
// file: opening a FIFO waits for a writer for ever, a device gives bytes for
// ever, a directory gives none.
enum class Odd { Fifo, Device, Directory };

void PlaceOdd(const TempDir& dir, const std::string& name, Odd odd) {
  switch (odd) {
    case Odd::Fifo: ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0); break;
    case Odd::Device: std::filesystem::create_symlink("/dev/zero", dir / name); break;
    case Odd::Directory: dir.MakeDir(name); break;
  }
}

// Such a thing named like a message is passed over with a line; the
// messages around it are served.
TEST(ProgramMain, ANonOrdinaryFileNamedLikeAMessageIsPassedOver) {
  for (Odd odd : {Odd::Fifo, Odd::Device, Odd::Directory}) {
    SCOPED_TRACE(static_cast<int>(odd));
    TempDir dir;
    test::BuildStation(dir);
    dir.Write("netmail/4.msg", Request("Alice").Encode());
    PlaceOdd(dir, "netmail/5.msg", odd);
    dir.Write("netmail/6.msg", Request("Bob").Encode());
    Result r = Main(dir);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), "Passed over netmail\\5.msg: not an ordinary file."), 1);
    EXPECT_EQ(test::LoadMessage(dir, "netmail/7.msg").To(), "Alice");
    EXPECT_EQ(test::LoadMessage(dir, "netmail/8.msg").To(), "Bob");
  }
}

// A help text that is no ordinary file: the reply goes out without it.
TEST(ProgramMain, AHelpTextThatIsNoOrdinaryFileIsLeftOutOfTheReply) {
  for (Odd odd : {Odd::Fifo, Odd::Device, Odd::Directory}) {
    SCOPED_TRACE(static_cast<int>(odd));
    TempDir dir;
    test::BuildStation(dir);
    std::filesystem::remove(dir / "zandrhlp.txt");
    PlaceOdd(dir, "zandrhlp.txt", odd);
    dir.Write("netmail/2.msg", Request("Alice").Encode());
    Result r = Main(dir);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), "Passed over zandrhlp.txt: not an ordinary file."), 1);
    EXPECT_EQ(test::LoadMessage(dir, "netmail/3.msg").To(), "Alice");
  }
}

// The rows follow the run from start to end, and each breaks one step. The request is deleted
// last, after its reply is in place, so a failure at each step tested leaves it unchanged in
// netmail. Up to the writing of the reply nothing else is left; a failed rename leaves 2.$$$ and a
// failed delete leaves 2.msg beside the request.
TEST(ProgramMain, FailedFileOperationLeavesTheRequest) {
  struct Case {
    const char* what;
    FaultyDisk::Op op;
    // A piece of the path is enough to pick the file: backup matches backup\1.$$$.
    const char* part;
    int code;
    const char* line;
    Lines netmail;
  } cases[] = {
      {"reading the configuration", FaultyDisk::kRead, "zandrlox.cfg", 100, "Runtime error 100 at zandrlox.cfg",
       {"1.msg"}},
      {"creating the log", FaultyDisk::kOpenWrite, "zandrlox.log", 5, "Runtime error 5 at zandrlox.log",
       {"1.msg"}},
      {"backup copy", FaultyDisk::kOpenWrite, "backup", 5, "Runtime error 5 at backup\\1.$$$", {"1.msg"}},
      {"reading the request", FaultyDisk::kRead, "1.msg", 100, "Runtime error 100 at netmail\\1.msg",
       {"1.msg"}},
      {"creating the reply", FaultyDisk::kOpenWrite, "2.$$$", 101, "Runtime error 101 at netmail\\2.$$$",
       {"1.msg"}},
      {"writing the reply", FaultyDisk::kWrite, "2.$$$", 101, "Runtime error 101 at netmail\\2.$$$", {"1.msg"}},
      // The reply's record is in place: the next run puts the reply in place.
      {"putting the reply in place", FaultyDisk::kRename, "2.$$$", 5, "Runtime error 5 at netmail\\2.$$$",
       {"1.msg", "2.$$$"}},
      // The reply is out; the next run completes its record and removes the request.
      {"deleting the request", FaultyDisk::kRemove, "1.msg", 5, "Runtime error 5 at netmail\\1.msg",
       {"1.msg", "2.msg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Log and backup are switched on for all rows, or the faults in those two places would not be
    // met.
    test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\nLOG\r\n"});
    std::string request = Request("Joe").Encode();
    dir.Write("netmail/1.msg", request);
    RealDisk real(dir.Path());
    FaultyDisk faulty(real);
    faulty.FailOn(c.op, c.part, c.code);
    Result r = Main(dir, &faulty);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.console.back(), c.line);
    for (const std::string& l : r.console) EXPECT_EQ(l.find("Exiting with errorlevel"), std::string::npos);
    EXPECT_EQ(dir.List("netmail"), c.netmail);
    EXPECT_EQ(dir.Read("netmail/1.msg"), request);
    Lines log = test::LogTexts(dir);
    EXPECT_EQ(std::find(log.begin(), log.end(), "Successful completion."), log.end());
  }
}

TEST(ProgramMain, UnwritableLogEndsTheRunWithoutLosingTheRequest) {
  TempDir dir;
  test::BuildStation(dir, {"LOG\r\n"});
  dir.Write("netmail/1.msg", Request("Joe").Encode());
  RealDisk real(dir.Path());
  FaultyDisk faulty(real);
  // Opening the log works here and the writing fails, unlike in the table above, where the log
  // cannot be created.
  faulty.FailOn(FaultyDisk::kWrite, "zandrlox.log", 101);
  Result r = Main(dir, &faulty);
  EXPECT_EQ(r.code, 101);
  EXPECT_EQ(r.console.back(), "Runtime error 101 at zandrlox.log");
  for (const std::string& l : r.console) EXPECT_EQ(l.find("Exiting with errorlevel"), std::string::npos);
  // Either the request waits for the next run or its reply is out.
  Lines netmail = dir.List("netmail");
  // The test does not fix at which point the log write fails, just that exactly one of the two is
  // there, the request or its reply.
  EXPECT_TRUE(netmail == Lines{"1.msg"} || netmail == Lines{"2.msg"}) << ::testing::PrintToString(netmail);
  if (netmail == Lines{"2.msg"}) {
    EXPECT_EQ(test::LoadMessage(dir, "netmail/2.msg").To(), "Joe");
  }
}

TEST(ProgramMain, BackupNumbersStopAt32767) {
  TempDir dir;
  test::BuildStation(dir, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  // The highest number is taken, so the copy would need 32768. Since the copy comes before the
  // serving, the run stops with the request untouched.
  dir.Write("backup/32767.msg", "old");
  std::string request = Request("Joe").Encode();
  dir.Write("netmail/1.msg", request);
  Result r = Main(dir);
  EXPECT_EQ(r.code, Code(ExitCode::MustRenumber));
  EXPECT_EQ(r.console.back(), "Message numbers have reached 32767: the backup directory must be renumbered.");
  // No copy the next scan would not count and a later run would overwrite;
  // the request is not served without its copy.
  EXPECT_EQ(dir.List("backup"), Lines{"32767.msg"});
  EXPECT_EQ(dir.List("netmail"), Lines{"1.msg"});
  EXPECT_EQ(dir.Read("netmail/1.msg"), request);
}

// A console that takes a number of lines and then no more bytes, like
// output redirected to a file on a disk that fills up.
class FullConsole : public std::streambuf {
 public:
  explicit FullConsole(int lines) : left_(lines) {}

 protected:
  // No put area is set up, so the stream hands its output over here one character at a time.
  // Returning eof makes the write fail, which the stream records in its state for the caller to
  // see.
  int_type overflow(int_type c) override {
    if (left_ <= 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    // Counted down once the line end is taken: with 2 left, two whole lines pass and the first
    // byte of the third is refused.
    if (c == '\n') --left_;
    return c;
  }

 private:
  int left_;
};

// A station with one request, on its first run: the control file is
// written (with a console line) before the request is served.
std::string RequestStation(TempDir& dir) {
  test::BuildStation(dir, {"LOG\r\n"});
  std::string request = Request("Joe").Encode();
  dir.Write("netmail/1.msg", request);
  return request;
}

TEST(ProgramMain, AConsoleThatCannotBeWrittenEndsTheRun) {
  TempDir reference;
  RequestStation(reference);
  // The number of lines is measured on a station of its own, so the table follows when the
  // program's output changes. One line less than that means that just the exit line is lost.
  const int runLines = static_cast<int>(Main(reference).console.size());
  ASSERT_GT(runLines, 2);
  struct Case {
    const char* what;
    int lines;  // console lines taken before the disk is full
    bool served;
  } cases[] = {
      {"not even the banner", 0, false},
      {"the banner only", 2, false},  // the maintenance line is the first one lost
      // The request is answered; only the exit line cannot be written.
      {"all but the exit line", runLines - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string request = RequestStation(dir);
    RealDisk disk(dir.Path());
    FixedClock clock({2026, 12, 22, 10, 30, 0});
    // The stream keeps a pointer to the buffer and does not own it, so the buffer is declared
    // first and outlives the stream.
    FullConsole full(c.lines);
    std::ostream console(&full);
    // The code is 101 even when the request was answered: the lost exit line takes the place of
    // code 2.
    EXPECT_EQ(ProgramMain({}, disk, clock, console), 101);
    if (c.served) {
      EXPECT_EQ(dir.List("netmail"), Lines{"2.msg"});
    } else {
      EXPECT_EQ(dir.List("netmail"), Lines{"1.msg"});
      EXPECT_EQ(dir.Read("netmail/1.msg"), request);
    }
    Lines log = test::LogTexts(dir);
    EXPECT_EQ(std::find(log.begin(), log.end(), "Processed message from Joe at 1:100/5.") != log.end(), c.served);
  }
}

// A disk whose reads of the request run the heap dry.
class HungryDisk : public test::FaultyDisk {
 public:
  using FaultyDisk::FaultyDisk;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override {
    if (path.find("1.msg") != std::string::npos) throw std::bad_alloc();
    return FaultyDisk::OpenRead(path);
  }
};

TEST(ProgramMain, RunningOutOfMemoryEndsTheRunWithItsOwnNumber) {
  TempDir dir;
  test::BuildStation(dir);
  dir.Write("netmail/1.msg", Request("Joe").Encode());
  RealDisk real(dir.Path());
  HungryDisk disk(real);
  Result r = Main(dir, &disk);
  EXPECT_EQ(r.code, 203);
  ASSERT_FALSE(r.console.empty());
  EXPECT_EQ(r.console.back(), "Runtime error 203 (out of memory)");
  EXPECT_TRUE(dir.Exists("netmail/1.msg"));
}

// A run started while another holds the station (a cron job overlapping a
// run started by hand) says so in one line and changes nothing at all.
TEST(ProgramMain, ASecondRunAtOnceTouchesNothing) {
  TempDir dir;
  test::BuildStation(dir, {"LOG\r\nBACKUP\r\nBACKUPDIR backup\r\n"});
  dir.Write("netmail/1.msg", Request("Joe").Encode());
  RealDisk holder(dir.Path());
  // The holder is in the same process, so the lock has to keep out a second RealDisk here and not
  // just another process.
  auto lock = holder.TryLock(kLockFileName);
  ASSERT_NE(lock, nullptr);
  const auto before = dir.Snapshot();
  Result r = Main(dir);
  EXPECT_EQ(r.code, Code(ExitCode::StationBusy));
  // Two banner lines, the notice and the exit line: unlike a runtime error, a busy station still
  // ends with an errorlevel line.
  ASSERT_EQ(r.console.size(), 4u);
  EXPECT_EQ(r.console[2], "Another run holds this station (zandrlox.lck); nothing was done.");
  EXPECT_EQ(r.console[3], "Exiting with errorlevel 7");
  EXPECT_EQ(dir.Snapshot(), before);

  lock.reset();
  EXPECT_EQ(Main(dir).code, Code(ExitCode::RequestsServed));
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
}

TEST(ProgramMain, AStationWhoseLockCannotBeMadeIsARuntimeError) {
  TempDir dir;
  test::BuildStation(dir);
  // A directory with the lock file's name makes the lock impossible to create. That is told apart
  // from a lock held by another run: 5 here, not 7.
  dir.MakeDir("zandrlox.lck");
  Result r = Main(dir);
  EXPECT_EQ(r.code, Code(DosCode::AccessDenied));
  EXPECT_EQ(r.console.back(), "Runtime error 5 at zandrlox.lck");
}

}  // namespace
}  // namespace zlx
