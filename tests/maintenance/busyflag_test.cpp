// Busy flags around every change of a node's flow and request files: taken
// and released, waited for a bounded time, stale ones removed as binkd does,
// and a request that meets a held flag kept for the next run.
#include "core/busyflag.h"

#include <gtest/gtest.h>

#include "maintenance/control.h"
#include "maintenance/deferred.h"
#include "maintenance/outbound.h"
#include "support/station.h"

namespace zlx::test {
namespace {

const DosDateTime kNow{2027, 3, 15, 10, 0, 0};
const NodeAddress kWanted{1, 105, 42, 0};  // list 0106902A.asf
const NodeAddress kFrom{1, 105, 0, 0};     // outbound 00690000
const char kFlag[] = "outbound/00690000.bsy";
const char kReq[] = "outbound/00690000.req";

DosDateTime HoursBefore(int hours, int minutes = 0) {
  DosDateTime t = AddDays(kNow, -1);
  return AddSeconds(t, 24 * 3600 - hours * 3600 - minutes * 60);
}

// Another program's flag on the node, dated as given.
void HoldFlag(const Station& s, const DosDateTime& date) { s.WriteDated(kFlag, date, ""); }

TEST(BusyFlag, TakenAndReleased) {
  Station s;
  BusyFlag flag(s.run(), "outbound\\00690000");
  ASSERT_TRUE(flag.Taken());
  EXPECT_TRUE(s.dir.Exists(kFlag));
  flag.Release();
  EXPECT_FALSE(s.dir.Exists(kFlag));
  EXPECT_EQ(s.run().Now(), kNow);  // no wait
}

// A flag is stale only when older than twelve hours; one of the future (a
// clock set wrong elsewhere) belongs to a live program.
TEST(BusyFlag, HeldFlagsAreWaitedForAndStaleOnesRemoved) {
  struct Case {
    const char* what;
    DosDateTime date;
    bool stale;
  };
  const Case cases[] = {
      {"an hour old", HoursBefore(1), false},
      {"a minute short of twelve hours old", HoursBefore(11, 59), false},
      {"twelve hours and a minute old", HoursBefore(12, 1), true},
      {"a day old", HoursBefore(24), true},
      {"an hour ahead", AddSeconds(kNow, 3600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s;
    HoldFlag(s, c.date);
    BusyFlag flag(s.run(), "outbound\\00690000");
    EXPECT_EQ(flag.Taken(), c.stale);
    EXPECT_TRUE(s.dir.Exists(kFlag));
    if (c.stale) {
      EXPECT_EQ(s.Console(), std::vector<std::string>{
                                 "Removing stale busy flag outbound\\00690000.bsy (older than 12 hours)."});
      EXPECT_EQ(s.run().Now(), kNow);
      flag.Release();
      EXPECT_FALSE(s.dir.Exists(kFlag));
    } else {
      EXPECT_TRUE(s.Console().empty());
      EXPECT_EQ(s.run().Now(), AddSeconds(kNow, kBusyWaitSeconds));  // waited, then gave up
    }
  }
}

// A run killed while it held a flag left it, marked with the station's
// address; the next run (which holds the station) takes it at once rather
// than keep the node's requests, and the mailer, waiting for twelve hours.
// Any other flag, however alike, is another program's.
TEST(BusyFlag, AFlagAKilledRunLeftIsTakenAtOnce) {
  struct Case {
    const char* what;
    std::string content;
    bool ours;
  };
  Station probe;
  const std::string own = "zanderlox " + AddressText(probe.run().config.SystemAddress) + "\r\n";
  const Case cases[] = {
      {"this station's mark", own, true},
      {"binkd's process number", "4242\n", false},
      {"empty", "", false},
      {"the mark and more", own + "x", false},
      {"the mark cut short", own.substr(0, own.size() - 2), false},
      {"another station's mark", "zanderlox 2:280/1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s;
    s.WriteDated(kFlag, HoursBefore(1), c.content);
    BusyFlag flag(s.run(), "outbound\\00690000");
    EXPECT_EQ(flag.Taken(), c.ours);
    if (!c.ours) continue;
    EXPECT_EQ(s.Console(),
              std::vector<std::string>{"Removing busy flag outbound\\00690000.bsy that an interrupted run left."});
    EXPECT_EQ(s.run().Now(), kNow);
    EXPECT_EQ(s.dir.Read(kFlag), own);  // taken anew, with the mark
  }
}

TEST(BusyFlag, AFlagFoundHeldIsNotWaitedForTwiceInARun) {
  Station s;
  HoldFlag(s, HoursBefore(1));
  { BusyFlag first(s.run(), "outbound\\00690000"); }
  BusyFlag second(s.run(), "outbound\\00690000");
  EXPECT_FALSE(second.Taken());
  EXPECT_EQ(s.run().Now(), AddSeconds(kNow, kBusyWaitSeconds));
  // Another node's flag is waited for on its own.
  BusyFlag other(s.run(), "outbound\\00690001");
  EXPECT_TRUE(other.Taken());
}

TEST(RequestFileList, ABusyOutboundKeepsTheRequestForTheNextRun) {
  Station s("LOG\r\n");
  s.run().log.Open(s.run().disk, "zandrlox.log");
  HoldFlag(s, HoursBefore(1));
  EXPECT_EQ(RequestFileList(s.run(), kWanted, kFrom), RequestOutcome::Deferred);
  const std::string line =
      "Busy flag outbound\\00690000.bsy held - request of 0106902A.asf from 1:105/0 kept for the next run.";
  EXPECT_EQ(s.Console(), std::vector<std::string>{line});
  EXPECT_EQ(s.dir.List("outbound"), std::vector<std::string>{"00690000.bsy"});  // nothing of ours
  EXPECT_TRUE(s.Messages().empty());  // the sysop is told when the request is made
  EXPECT_EQ(s.dir.Read("zandrlox.frq"), "1:105/42 1:105/0\r\n");
  s.run().log.Close();
  EXPECT_EQ(LogTexts(s.dir), std::vector<std::string>{line});

  // Kept once, however often it meets the flag.
  EXPECT_EQ(RequestFileList(s.run(), kWanted, kFrom), RequestOutcome::Deferred);
  EXPECT_EQ(s.dir.Read("zandrlox.frq"), "1:105/42 1:105/0\r\n");
}

TEST(RequestFileList, AKeptRequestIsMadeOnceTheFlagIsGone) {
  Station s;
  s.dir.Write("zandrlox.frq", "1:105/42 1:105/0\r\n2:280/100 2:280/100\r\nno address here\r\n");
  s.dir.Write(kReq, "0106902A.ASF\r\n");  // made already by a run that died before it could say so
  RetryDeferredRequests(s.run());
  EXPECT_FALSE(s.dir.Exists("zandrlox.frq"));
  EXPECT_EQ(s.dir.Read(kReq), "0106902A.ASF\r\n");
  EXPECT_EQ(s.dir.Read("outbound.002/01180064.req"), "02118064.asf\r\n");
  EXPECT_FALSE(s.dir.Exists(kFlag));
  EXPECT_FALSE(s.dir.Exists("outbound.002/01180064.bsy"));
  EXPECT_EQ(s.Messages().size(), 2u);
}

TEST(RequestFileList, OnlyTheRequestsStillBusyStayKept) {
  Station s;
  s.dir.Write("zandrlox.frq", "1:105/42 1:105/0\r\n1:105/44 1:105/44\r\n");
  HoldFlag(s, HoursBefore(1));
  RetryDeferredRequests(s.run());
  EXPECT_EQ(s.dir.Read("zandrlox.frq"), "1:105/42 1:105/0\r\n");
  EXPECT_EQ(s.dir.Read("outbound/0069002c.req"), "0106902C.asf\r\n");
  EXPECT_FALSE(s.dir.Exists(kReq));
}

// The month's requests: one node's outbound is busy at the month change and
// its request is made by the next run, though that run sees no month change.
TEST(RunMaintenance, TheMonthsRequestsSurviveABusyOutbound) {
  Station s;
  s.dir.Write("zandrlox.ctl", "2\r\n10\r\n");
  s.dir.Write("zandrlox.reg", "1:105/42 1:105/0\r\n1:105/44 1:105/44\r\n");
  HoldFlag(s, HoursBefore(1));
  RunMaintenance(s.run());
  EXPECT_EQ(s.dir.Read("outbound/0069002c.req"), "0106902C.asf\r\n");
  EXPECT_FALSE(s.dir.Exists(kReq));
  EXPECT_EQ(s.dir.Read("zandrlox.frq"), "1:105/42 1:105/0\r\n");

  s.dir.Write("zandrlox.ctl", "3\r\n15\r\n");  // as the run left it: the month is done
  Station next;
  next.dir.Write("zandrlox.ctl", "3\r\n15\r\n");
  next.dir.Write("zandrlox.frq", s.dir.Read("zandrlox.frq"));
  RunMaintenance(next.run());
  EXPECT_EQ(next.dir.Read(kReq), "0106902A.asf\r\n");
  EXPECT_FALSE(next.dir.Exists("zandrlox.frq"));
  EXPECT_EQ(next.Messages().size(), 1u);
}

// A run that fails while the flag is taken still removes it.
TEST(RequestFileList, AFailureUnderTheFlagStillReleasesIt) {
  FaultyStationRun s;
  s.disk.FailOn(FaultyDisk::kOpenWrite, ".req", Code(DosCode::DiskFull));
  EXPECT_THROW(RequestFileList(s.run, kWanted, kFrom), DosError);
  EXPECT_FALSE(s.dir.Exists(kFlag));
  EXPECT_TRUE(s.dir.Exists("outbound/00690000.flo"));
}

// The flag is written with its mark beside its name and renamed to it;
// either step failing ends the run before the request file is touched.
TEST(RequestFileList, AFlagThatCannotBeCreatedEndsTheRun) {
  for (FaultyDisk::Op op : {FaultyDisk::kOpenWrite, FaultyDisk::kRename}) {
    SCOPED_TRACE(op);
    FaultyStationRun s;
    s.disk.FailOn(op, op == FaultyDisk::kOpenWrite ? ".zl$" : ".bsy", Code(DosCode::AccessDenied));
    try {
      RequestFileList(s.run, kWanted, kFrom);
      FAIL() << "no error";
    } catch (const DosError& e) {
      EXPECT_EQ(e.Code, Code(DosCode::AccessDenied));
    }
    EXPECT_FALSE(s.dir.Exists(kReq));
    EXPECT_FALSE(s.dir.Exists(kFlag));
  }
}

}  // namespace
}  // namespace zlx::test
