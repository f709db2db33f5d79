// The built program run as a sysop's batch file runs it: in a station
// directory, checked by its console lines, exit code, files and log.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;
using test::TestMessage;
using Lines = std::vector<std::string>;

using test::ProgramRun;
using test::RunProgram;

// The body is one HELP command, and the sender's address stays at TestMessage's default, which the
// log check below shows as 1:100/5. Passing another addressee makes mail that the server has to
// leave alone.
TestMessage Request(const std::string& from, const std::string& to = "Zanderlox") {
  TestMessage m;
  m.From = from;
  m.To = to;
  m.Lines = {"HELP"};
  return m;
}

TEST(Program, ServesRequestsWithBackupsAndLog) {
  TempDir station;
  test::BuildStation(station, {"LOG\r\nBACKUP\r\nBACKUPDIR backup\r\n"});
  std::string first = Request("Alice").Encode(), second = Request("Bob").Encode();
  std::string other = Request("Carol", "Sysop").Encode();
  station.Write("netmail/1.msg", first);
  station.Write("netmail/2.msg", other);
  // The upper-case extension and the gap in the numbers are part of the case: the file still
  // counts as message 5, so the replies become 6.msg and 7.msg.
  station.Write("netmail/5.MSG", second);
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 2) << o.Output;
  ASSERT_GE(o.Lines.size(), 3u);
  EXPECT_EQ(o.Lines[0].rfind("Zanderlox - Archive Server Processor V1.10", 0), 0u);
  EXPECT_EQ(o.Lines.back(), "Exiting with errorlevel 2");
  // Every console line ends CR LF.
  EXPECT_EQ(o.Output.substr(o.Output.size() - 2), "\r\n");
  EXPECT_EQ(std::count(o.Output.begin(), o.Output.end(), '\n'), std::count(o.Output.begin(), o.Output.end(), '\r'));
  // An empty backup directory starts at 1.msg.
  EXPECT_EQ(station.List("backup"), (Lines{"1.msg", "2.msg"}));
  // Copies are numbered in order of service, not by message number: 2.msg is for Sysop and gets no
  // copy, so 5.MSG becomes the second one.
  EXPECT_EQ(station.Read("backup/1.msg"), first);
  EXPECT_EQ(station.Read("backup/2.msg"), second);
  // Requests consumed, the other message untouched, replies above the highest number.
  EXPECT_EQ(station.List("netmail"), (Lines{"2.msg", "6.msg", "7.msg"}));
  EXPECT_EQ(station.Read("netmail/2.msg"), other);
  Lines log = test::LogTexts(station);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Successful completion.");
  EXPECT_NE(std::find(log.begin(), log.end(), "Processed message from Alice at 1:100/5."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Command: HELP"), log.end());
}

TEST(Program, BackupsNumberOnFromTheHighest) {
  TempDir station;
  test::BuildStation(station, {"BACKUP\r\nBACKUPDIR backup\r\n"});
  // Nine old copies push the next number to two digits, and the count of ten afterwards shows that
  // no old name was reused.
  for (int n = 1; n <= 9; ++n) station.Write("backup/" + std::to_string(n) + ".msg", "old");
  station.Write("netmail/3.msg", Request("Alice").Encode());
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 2) << o.Output;
  EXPECT_EQ(station.Read("backup/10.msg"), Request("Alice").Encode());
  EXPECT_EQ(station.List("backup").size(), 10u);
}

TEST(Program, NoInboundNetmail) {
  TempDir station;
  test::BuildStation(station, {"LOG\r\n"});
  // The name has the extension but no number, so it does not count as a message: the exit code is
  // 0, not the 1 given when there is mail for others.
  station.Write("netmail/NOTES.MSG", "not a message");
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 0) << o.Output;
  EXPECT_TRUE(o.Has("No inbound netmail."));
  EXPECT_EQ(o.Lines.back(), "Exiting with errorlevel 0");
  EXPECT_EQ(test::LogTexts(station), (Lines{"Successful completion."}));
  // The second run appends to the same log.
  EXPECT_EQ(RunProgram(station).Code, 0);
  EXPECT_EQ(test::LogTexts(station), (Lines{"Successful completion.", "Successful completion."}));
}

TEST(Program, AllMessagesForOthers) {
  TempDir station;
  test::BuildStation(station);
  station.Write("netmail/3.msg", Request("Joe", "Sysop").Encode());
  // Zander is just the front part of the server's name; exit code 1 shows that such a partial name
  // is not accepted.
  station.Write("netmail/7.msg", Request("Ann", "Zander").Encode());
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 1) << o.Output;
  EXPECT_EQ(o.Lines.back(), "Exiting with errorlevel 1");
  EXPECT_EQ(station.List("netmail"), (Lines{"3.msg", "7.msg"}));
}

TEST(Program, StartupFailureIsErrorlevel3) {
  TempDir station;
  test::BuildStation(station, {"LOG\r\n"});
  // Replaces the station's configuration with one that lacks an address. With the help file gone
  // too, two separate faults have to show up in the same run.
  station.Write("zandrlox.cfg", "NETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\nLOG\r\n");
  std::filesystem::remove(station / "zandrhlp.txt");
  station.Write("netmail/1.msg", Request("Joe").Encode());
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 3) << o.Output;
  EXPECT_TRUE(o.Has("System Address undefined.")) << o.Output;
  EXPECT_TRUE(o.Has("Help file ZANDRHLP.TXT is missing.")) << o.Output;
  EXPECT_EQ(o.Lines.back(), "Exiting with errorlevel 3");
  // LOG is set, yet no log appears: the start-up check comes before the log file is created.
  EXPECT_FALSE(station.Exists("zandrlox.log"));
  EXPECT_TRUE(station.Exists("netmail/1.msg"));
}

TEST(Program, RuntimeErrorEndsTheRunWithItsNumber) {
  TempDir station;
  test::BuildStation(station, {"LOG\r\nBACKUP\r\nBACKUPDIR backup\r\n"});
  station.MakeDir("backup/1.$$$");  // the first backup copy cannot be written
  std::string request = Request("Joe").Encode();
  station.Write("netmail/1.msg", request);
  ProgramRun o = RunProgram(station);
  EXPECT_EQ(o.Code, 5) << o.Output;
  // The number serves twice, as the exit code and in the last line, and the path is shown with a
  // backslash although the test made it with a slash.
  EXPECT_EQ(o.Lines.back(), "Runtime error 5 at backup\\1.$$$");
  EXPECT_EQ(o.Output.find("Exiting with errorlevel"), std::string::npos);
  EXPECT_EQ(station.List("netmail"), (Lines{"1.msg"}));
  EXPECT_EQ(station.Read("netmail/1.msg"), request);
  Lines log = test::LogTexts(station);
  EXPECT_EQ(std::find(log.begin(), log.end(), "Successful completion."), log.end());
}

TEST(Program, ConfigurationOption) {
  TempDir station;
  test::BuildStation(station);
  // With the default name gone, exit code 0 can come about only through the file named by -c.
  std::filesystem::rename(station / "zandrlox.cfg", station / "other.cfg");
  ProgramRun o = RunProgram(station, {"-cother.cfg", "-Cignored"});
  EXPECT_EQ(o.Code, 0) << o.Output;
  // Nothing after -c gives an empty name, hence the two blanks in the message. The run then falls
  // back to zandrlox.cfg, which was renamed away above.
  o = RunProgram(station, {"-c"});
  EXPECT_EQ(o.Code, 3) << o.Output;
  EXPECT_TRUE(o.Has("Error opening  as configuration file.")) << o.Output;
  EXPECT_TRUE(o.Has("Could not open zandrlox.cfg")) << o.Output;
}

// The lock holds between processes: a run started while another process
// holds the station ends at once with errorlevel 7 and leaves every file as
// it was; once the holder is gone the next run serves the request.
TEST(Program, WaitsForNoOtherRunAndTouchesNothing) {
  TempDir station;
  test::BuildStation(station, {"LOG\r\n"});
  station.Write("netmail/1.msg", Request("Alice").Encode());
  auto holder = std::make_unique<RealDisk>(station.Path());
  auto lock = holder->TryLock("zandrlox.lck");
  ASSERT_NE(lock, nullptr);
  // Taken after the lock, so that whatever the locking itself leaves in the directory is on both
  // sides of the comparison.
  const auto before = station.Snapshot();
  ProgramRun busy = RunProgram(station);
  EXPECT_EQ(busy.Code, 7) << busy.Output;
  EXPECT_TRUE(busy.Has("Another run holds this station (zandrlox.lck); nothing was done.")) << busy.Output;
  EXPECT_EQ(station.Snapshot(), before);
  lock.reset();
  ProgramRun served = RunProgram(station);
  EXPECT_EQ(served.Code, 2) << served.Output;
}

}  // namespace
}  // namespace zlx
