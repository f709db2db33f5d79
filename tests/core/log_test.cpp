// The log: a file that is created once and then grows across runs.
#include "core/log.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;

// Writes log lines with a fixed clock and compares the whole file, stamps and CR LF included. Two
// LogFile objects, one after the other, stand for two runs: the second open must append. A line
// given to a closed log is dropped without an error.
TEST(LogFile, CreatedThenAppendedAcrossRuns) {
  TempDir dir;
  RealDisk disk(dir.Path());
  FixedClock clock({1993, 1, 5, 14, 3, 7});
  {
    LogFile log;
    log.Open(disk, "zandrlox.log");
    log.Line(clock, "Destination: 1:396/1");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    log.Line(clock, "not written once closed");
  }
  clock.Set({1993, 1, 6, 0, 0, 0});
  {
    LogFile log;
    log.Open(disk, "ZANDRLOX.LOG");  // the same file, whatever the case
    log.Line(clock, "Successful completion.");
    log.Close();
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"zandrlox.log"}));
  EXPECT_EQ(dir.Read("zandrlox.log"),
            "05 Jan 93 14:03:07  Destination: 1:396/1\r\n"
            "06 Jan 93 00:00:00  Successful completion.\r\n");
}

TEST(LogFile, RunLogsOnlyWhenEnabled) {
  TempDir dir;
  test::TestRun t(dir.Path());
  // The log is open from the start, so only LogEnabled decides that "hidden" is left out. The
  // stamp in the result comes from the clock of TestRun.
  t.run.log.Open(t.disk, "zandrlox.log");
  t.run.Log("hidden");
  t.run.config.LogEnabled = true;
  t.run.Log("shown");
  t.run.log.Close();
  EXPECT_EQ(dir.Read("zandrlox.log"), "22 Dec 26 10:30:00  shown\r\n");
}

TEST(LogFile, UncreatableLogIsARuntimeError) {
  TempDir dir;
  RealDisk disk(dir.Path());
  LogFile log;
  try {
    log.Open(disk, "nodir\\zandrlox.log");
    ADD_FAILURE() << "opened";
  } catch (const DosError& e) {
    // Error 3 is path not found: Open does not create the missing directory.
    EXPECT_EQ(e.Code, 3);
  }
}

}  // namespace
}  // namespace zlx
