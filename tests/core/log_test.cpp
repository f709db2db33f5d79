// The log: date and time texts, the 20-character time stamp, and a log file
// that is created once and then grows across runs.
#include "support/fixed_clock.h"
#include "core/posix_disk.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace zlx {
namespace {

using test::TempDir;

TEST(LogTexts, DateTimeAndStamp) {
  struct Case {
    DosDateTime now;
    const char* date;
    const char* time;
  } cases[] = {
      {{1993, 1, 5, 14, 3, 7}, "05 Jan 93", "14:03:07"}, {{2026, 12, 21, 0, 0, 0}, "21 Dec 26", "00:00:00"},
      {{2000, 3, 1, 23, 59, 59}, "01 Mar 00", "23:59:59"}, {{2005, 2, 28, 9, 5, 0}, "28 Feb 05", "09:05:00"},
      {{1999, 4, 10, 1, 2, 3}, "10 Apr 99", "01:02:03"},  {{2010, 5, 31, 12, 0, 0}, "31 May 10", "12:00:00"},
      {{2011, 6, 1, 0, 0, 0}, "01 Jun 11", "00:00:00"},   {{2012, 7, 1, 0, 0, 0}, "01 Jul 12", "00:00:00"},
      {{2013, 8, 1, 0, 0, 0}, "01 Aug 13", "00:00:00"},   {{2014, 9, 1, 0, 0, 0}, "01 Sep 14", "00:00:00"},
      {{2015, 10, 1, 0, 0, 0}, "01 Oct 15", "00:00:00"},  {{2016, 11, 1, 0, 0, 0}, "01 Nov 16", "00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.now), c.date);
    EXPECT_EQ(TimeText(c.now), c.time);
    EXPECT_EQ(TimeStamp(c.now), std::string(c.date) + " " + c.time + "  ");
    EXPECT_EQ(TimeStamp(c.now).size(), 20u);
  }
}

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
    EXPECT_EQ(e.Code, 3);
  }
}

}  // namespace
}  // namespace zlx
