// Black-box runs of the built server over a small station: requests with
// several commands answered in full, and a request with thousands of searches
// served under a tight limit of open files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "filelists/format.h"
#include "support/serve_support.h"

namespace zlx::test {
namespace {

// ExitCode keeps its -1 when the fork or the wait fails or the server dies by a signal, so a test
// that expects a code such as 2 also fails on a crash.
struct Outcome {
  int ExitCode = -1;
  std::vector<std::string> Console;
};

// Runs the server with the station as its current directory; maxFiles > 0
// limits the number of files the process may hold open.
Outcome RunServerIn(const TempDir& station, rlim_t maxFiles = 0) {
  // The console goes to a directory of its own, because a file written into the station would turn
  // up in the listings the tests compare.
  TempDir scratch;
  const std::string consolePath = scratch / "console.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves with _exit, not exit, so that it does not flush buffers or run exit
    // handlers copied from the test process. Code 127 marks a server that never started.
    if (fd < 0 || chdir(station.Path().c_str()) != 0) _exit(127);
    // Both streams share one open file and so one write position, which keeps their lines in the
    // order written. The spare descriptor is closed so that it does not use up part of the limit
    // set next.
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    // The limit is set in the child alone and survives execl. Giving it as both soft and hard
    // limit keeps an unprivileged server from raising it again. With 24, the highest descriptor it
    // can get is 23, and 0 to 2 are already taken by the standard streams.
    if (maxFiles > 0) {
      rlimit limit{maxFiles, maxFiles};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The server gets no arguments and finds the station through its current directory alone.
    // execl returns only if it fails.
    execl(ZLX_BINARY, ZLX_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
  // WEXITSTATUS means something only after a normal exit, hence the test before it.
  if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
  outcome.Console = BodyLines(scratch.Read("console.txt"));
  return outcome;
}

// A name counts as a leftover if it begins with "tmp" or has ".$$$" anywhere in it; "tmp1.$$$",
// the file made to fail further down, meets both tests.
bool NoResultFileLeft(const TempDir& dir) {
  for (const std::string& name : dir.List())
    if (name.rfind("tmp", 0) == 0 || name.find(".$$$") != std::string::npos) return false;
  return true;
}

// The lines stay in console order and repeats are kept, so a comparison shows which list was read
// first and also whether one was read twice.
std::vector<std::string> ScanningLines(const Outcome& o) {
  std::vector<std::string> lines;
  for (const std::string& l : o.Console)
    if (l.rfind("Scanning ", 0) == 0) lines.push_back(l);
  return lines;
}

void WriteTwoLists(const TempDir& dir) {
  // The file name spells the address line in hexadecimal: 01, 18C (396) and 011 (17) for 1:396/17.
  // In the same way 02118064 below stands for 2:280/100.
  dir.Write("filelists/0118C011.asf",
            EncodeList({{LineOs, "A"},
                        {LineHeader, "ZanList file list"},
                        {LineAddress, "1:396/17"},
                        {LineAka, "2:250/17"},
                        {LineName, "Alpha_BBS"},
                        {LinePhone, "555-111-2222"},
                        {LineMagicName, "ARJ"},
                        {LineMagicDescription, "Latest ARJ archiver"},
                        {LineSection, "Archivers"},
                        {LineFileName, "ARJ250.EXE"},
                        {LineFileLength, "202574"},
                        {LineFileDate, "930201"},
                        {LineDescription, "ARJ archiver 2.50"},
                        {LineFileName, "PKZ204G.EXE"},
                        {LineFileLength, "202574"},
                        {LineFileDate, "930201"},
                        {LineDescription, "PKZIP archiver (zip) tool"},
                        {LineFileName, "EDIT.ZIP"},
                        {LineFileLength, "1000"},
                        {LineFileDate, "940101"},
                        {LineDescription, "Text editor for zip files"}}));
  dir.Write("filelists/02118064.asf",
            EncodeList({{LineOs, "A"},
                        {LineHeader, "ZanList file list"},
                        {LineAddress, "2:280/100"},
                        {LineName, "Beta"},
                        {LinePhone, "555-333-4444"},
                        {LineSection, "Tools"},
                        {LineFileName, "ARJX.ZIP"},
                        {LineFileLength, "5"},
                        {LineFileDate, "930301"},
                        {LineDescription, "unarj tool"}}));
}

TEST(ServeBlackBox, ARequestWithSeveralCommandsGetsItsWholeReply) {
  TempDir dir;
  // With this AKA the server answers in zone 2, so the first list is shown under its own AKA,
  // 2:250/17. The tests without it expect 1:396/17.
  WriteStation(dir, "AKA 2:250/1\r\n");
  WriteTwoLists(dir);
  TestMessage request;
  request.Orig = ParseAddress("2:250/9");
  request.Dest = ParseAddress("2:250/1");
  // The unknown command stands second on purpose: its answer is expected after those of all the
  // searches, not in its place among them.
  request.Lines = {"PROG arj", "hello there", "WHAT editor", "KEYWORD zip", "KEY nothing"};
  dir.Write("netmail/1.msg", request.Encode());

  Outcome o = RunServerIn(dir);
  EXPECT_EQ(o.ExitCode, 2);
  // Four searches, yet one line for each list: the lists are read once for the whole request, not
  // once per search.
  EXPECT_EQ(ScanningLines(o), (std::vector<std::string>{"Scanning filelists\\0118C011.asf",
                                                        "Scanning filelists\\02118064.asf"}));
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_TRUE(NoResultFileLeft(dir));
  // The reply is number 2 although 1.msg is gone by the end, so its number was taken while the
  // request was still there.
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"2.msg"});

  StoredMessage reply = LoadMessage(dir, "netmail/2.msg");
  // Header strings are compared with their padding, 36 bytes for names and 72 for the subject. The
  // date fills 20 bytes including its closing NUL.
  EXPECT_EQ(reply.Header.FromName, PadField("Zanderlox V1.10", 36));
  EXPECT_EQ(reply.Header.ToName, PadField("Joe User", 36));
  EXPECT_EQ(reply.Header.Subject, PadField("Inquiry results.", 72));
  EXPECT_EQ(reply.Header.Date.size(), 20u);
  EXPECT_EQ(reply.Header.Date.back(), '\0');
  // The addresses are those of the request turned round: its sender 2:250/9 is now the
  // destination.
  EXPECT_EQ(reply.Header.DestZone, 2);
  EXPECT_EQ(reply.Header.DestNet, 250);
  EXPECT_EQ(reply.Header.DestNode, 9);
  EXPECT_EQ(reply.Header.OrigZone, 2);
  EXPECT_EQ(reply.Header.OrigNet, 250);
  EXPECT_EQ(reply.Header.OrigNode, 1);
  EXPECT_EQ(reply.Header.Attribute, 0x0180);

  const std::string alpha = "\r\n*** Alpha BBS, 2:250/17, 555-111-2222\r\n";
  // WHAT editor and KEYWORD zip both find just this entry. PKZ204G.EXE is not expected for ZIP,
  // although its description holds "PKZIP" and "(zip)".
  const std::string edit =
      "\r\n-+- File Section: Archivers\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n"
      "     Text editor for zip files\r\n";
  EXPECT_EQ(reply.Text,
            "\x01INTL 2:250/9 2:250/1\r\n"
            "\x01PID: ZLOX 1.10\r\n"
            ">>> Search result for: PROG ARJ\r\n" + alpha +
                "\r\n-+- File Section: \"Magic\" filenames\r\n"
                "ARJ            Latest ARJ archiver\r\n"
                "\r\n-+- File Section: Archivers\r\n"
                "ARJ250.EXE                    93/02/01    202574\r\n"
                "     ARJ archiver 2.50\r\n"
                "\r\n*** Beta, 2:280/100, 555-333-4444\r\n"
                "\r\n-+- File Section: Tools\r\n"
                "ARJX.ZIP                      93/03/01         5\r\n"
                "     unarj tool\r\n"
                "\r\n\r\n"
                ">>> Search result for: WHAT EDITOR\r\n" + alpha + edit +
                "\r\n\r\n"
                ">>> Search result for: KEYWORD ZIP\r\n" + alpha + edit +
                "\r\n\r\n"
                ">>> Search result for: KEY NOTHING\r\n\r\nNo matches found.\r\n"
                "\r\n\r\n"
                ">>> Unknown Command: HELLO THERE\r\n\r\n"
                "\r\n" +
                ClosingLines("2:250/1"));
}

TEST(ServeBlackBox, ABarredSenderAndAMissingRouteFile) {
  TempDir dir;
  WriteStation(dir);
  WriteTwoLists(dir);
  // Without a route file the first run must make one that serves everybody, and still answer the
  // request in that same run.
  std::remove((dir / "zandrlox.rte").c_str());
  TestMessage served;
  served.Lines = {"PROG arj"};
  dir.Write("netmail/1.msg", served.Encode());
  Outcome first = RunServerIn(dir);
  EXPECT_EQ(first.ExitCode, 2);
  EXPECT_NE(std::find(first.Console.begin(), first.Console.end(), "Creating route file..."), first.Console.end());
  EXPECT_EQ(dir.Read("zandrlox.rte"), "NORM ALL\r\n");

  // 1:100/5 is the sender a TestMessage has when Orig is not set, so the BAR line hits this
  // request even with NORM ALL after it.
  dir.Write("zandrlox.rte", "BAR 1:100/5\r\nNORM ALL\r\n");
  served.Lines = {"PROG arj", "LISTNODES", "HELP"};
  // Number 2 is the reply of the first run, so the request goes in as 3 and its reply is expected
  // as 4.
  dir.Write("netmail/3.msg", served.Encode());
  Outcome second = RunServerIn(dir);
  EXPECT_EQ(second.ExitCode, 2);
  // The refusal comes before any list is opened, and it is given once for the three commands; HELP
  // is not answered either.
  EXPECT_TRUE(ScanningLines(second).empty());
  EXPECT_FALSE(dir.Exists("netmail/3.msg"));
  EXPECT_EQ(ReplyContent(LoadMessage(dir, "netmail/4.msg").Text),
            "This server has been configured not to process any requests from your node.\r\n\r\n\r\n");
  EXPECT_TRUE(NoResultFileLeft(dir));
}

TEST(ServeBlackBox, ThousandsOfSearchesUnderALowOpenFileLimit) {
  TempDir dir;
  WriteStation(dir);
  WriteTwoLists(dir);
  TestMessage request;
  std::string expected;
  const std::string editHit =
      "\r\n*** Alpha BBS, 1:396/17, 555-111-2222\r\n\r\n-+- File Section: Archivers\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n     Text editor for zip files\r\n";
  for (int i = 0; i < 3000; ++i) {
    // Every third search is EDIT, giving 1000 hits, and the other 2000 have terms of their own
    // (NONE1, NONE2, NONE4). The repeated EDIT must get a full block each time.
    bool hit = i % 3 == 0;
    std::string term = hit ? "EDIT" : "NONE" + std::to_string(i);
    request.Lines.push_back("prog " + term);
    expected += ">>> Search result for: PROG " + term + "\r\n" + (hit ? editHit : "\r\nNo matches found.\r\n") +
                "\r\n\r\n";
  }
  dir.Write("netmail/1.msg", request.Encode());

  // Far fewer files may be open than there are searches, so a server holding one result file open
  // per search would fail here.
  Outcome o = RunServerIn(dir, 24);
  EXPECT_EQ(o.ExitCode, 2) << (o.Console.empty() ? "" : o.Console.back());
  EXPECT_EQ(ScanningLines(o).size(), 2u);
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_TRUE(NoResultFileLeft(dir));
  int count = 0;
  EXPECT_EQ(JoinedReply(dir, "netmail", 2, &count), expected + "\r\n");
  // The parts are joined from 2.msg onward. A count equal to the number of files in the directory
  // shows that no number was skipped and no stray message was left.
  EXPECT_EQ(static_cast<std::size_t>(count), dir.List("netmail").size());
  // Guards the test itself: the reply must really have been split over many messages.
  EXPECT_GT(count, 30);
}

// Whole runs in this process, over a disk that can be made to fail.
struct ProgramRun {
  int ExitCode;
  std::vector<std::string> Console;
};

// The caller passes the disk, so the same run can go over a plain or a failing one. Clock and
// console are new on each call, so nothing but the disk carries over between two runs.
ProgramRun RunProgram(Disk& disk) {
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  int code = ProgramMain({}, disk, clock, console);
  return {code, BodyLines(console.str())};
}

TEST(ServeRun, ARequestStaysUntilItsReplyIsComplete) {
  TempDir dir;
  WriteStation(dir);
  WriteTwoLists(dir);
  TestMessage request;
  request.Lines = {"PROG arj", "WHAT editor"};
  dir.Write("netmail/1.msg", request.Encode());
  RealDisk real(dir.Path());
  FaultyDisk disk(real);
  // Opening the first result file for writing fails, which stops the run after the request was
  // found but before a reply could be finished.
  disk.FailOn(FaultyDisk::kOpenWrite, "tmp1.$$$", kDiskFull);
  ProgramRun r = RunProgram(disk);
  EXPECT_EQ(r.ExitCode, kDiskFull);
  // The request must be unchanged byte for byte, or the next run could not serve it as sent.
  EXPECT_EQ(dir.Read("netmail/1.msg"), request.Encode());
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"1.msg"});  // no half-written reply

  // The next run serves it.
  ProgramRun again = RunProgram(real);
  EXPECT_EQ(again.ExitCode, 2);
  // The reply still gets number 2, so the failed run used up no message number.
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"2.msg"});
  EXPECT_TRUE(NoResultFileLeft(dir));
}

TEST(ServeRun, NoMessageNumberAbove32767) {
  TempDir dir;
  WriteStation(dir);
  TestMessage request;
  request.Lines = {"hello"};
  // The request holds the highest number allowed, so its reply would need 32768. Even an unknown
  // command calls for a reply and therefore meets the limit.
  dir.Write("netmail/32767.msg", request.Encode());
  RealDisk disk(dir.Path());
  ProgramRun r = RunProgram(disk);
  EXPECT_EQ(r.ExitCode, kRenumberExitCode);
  EXPECT_NE(std::find(r.Console.begin(), r.Console.end(),
                      "Message numbers have reached 32767: the netmail directory must be renumbered."),
            r.Console.end());
  // The request stays in place, to be answered once the directory has been renumbered.
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"32767.msg"});
}

}  // namespace
}  // namespace zlx::test
