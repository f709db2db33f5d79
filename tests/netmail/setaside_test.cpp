// A request that ends every run the same way is set aside after a few runs,
// so that the requests after it are served; a full disk at the same request
// counts too (the request may be what fills it), but breaks no other streak.
#include "netmail/setaside.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "server.h"
#include "support/station.h"

namespace zlx::test {
namespace {

struct Fault {
  FaultyDisk::Op op;
  const char* part;
  int code;  // 0: the run is not disturbed
};

struct Outcome {
  int code;
  std::vector<std::string> console;
};

Outcome RunWith(const TempDir& dir, const Fault& fault) {
  RealDisk real(dir.Path());
  FaultyDisk disk(real);
  if (fault.code != 0) disk.FailOn(fault.op, fault.part, fault.code);
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  Outcome o;
  o.code = ProgramMain({}, disk, clock, console);
  TestRun lines(dir.Path());
  lines.console << console.str();
  o.console = lines.Lines();
  return o;
}

std::string Request(const std::string& from) {
  TestMessage m;
  m.From = from;
  m.Lines = {"HELP"};
  return m.Encode();
}

const Fault kUnreadable{FaultyDisk::kOpenRead, "netmail\\1.msg", Code(DosCode::AccessDenied)};
const Fault kBadSector{FaultyDisk::kRead, "netmail\\1.msg", Code(DosCode::ReadFault)};
const Fault kNoSpace{FaultyDisk::kOpenWrite, "netmail", Code(DosCode::DiskFull)};
const Fault kNone{FaultyDisk::kProbe, "", 0};
constexpr const char* kUnreadableEnding = "Runtime error 5 at netmail\\1.msg";
constexpr const char* kNoSpaceEnding = "Runtime error 101 at netmail\\3.$$$";

TEST(SetAside, ARequestThatKeepsEndingTheRunMakesWayForTheOthers) {
  struct Case {
    const char* what;
    std::vector<Fault> runs;  // one fault per run, in order
    bool setAside;            // 1.msg ends as 1.bad
    bool streakLeft;          // the failure streak file remains
    const char* ending = kUnreadableEnding;
  } cases[] = {
      {"three runs end alike, the fourth sets it aside", {kUnreadable, kUnreadable, kUnreadable, kUnreadable}, true,
       false},
      {"two alike are not enough", {kUnreadable, kUnreadable}, false, true},
      {"a full disk at the same message three runs in a row counts", {kNoSpace, kNoSpace, kNoSpace, kNone}, true,
       false, kNoSpaceEnding},
      {"two full disks are not enough", {kNoSpace, kNoSpace, kNone}, false, false},
      {"endings that differ start anew", {kUnreadable, kBadSector, kUnreadable, kBadSector}, false, true},
      {"a full disk between does not break the streak", {kUnreadable, kUnreadable, kNoSpace, kUnreadable, kNone},
       true, false},
      {"a run that gets through ends the streak", {kUnreadable, kUnreadable, kNone}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildStation(dir, {"LOG\r\n"});
    dir.Write("zandrlox.ctl", "12\r\n22\r\n");
    dir.Write("netmail/1.msg", Request("Alice"));
    dir.Write("netmail/2.msg", Request("Bob"));
    Outcome last{};
    for (const Fault& f : c.runs) last = RunWith(dir, f);
    EXPECT_EQ(dir.Exists("netmail/1.bad"), c.setAside);
    EXPECT_EQ(dir.Exists("zandrlox.flr"), c.streakLeft);
    if (!c.setAside) continue;
    EXPECT_EQ(last.code, 2);
    const std::string line = std::string("Message netmail\\1.msg ended 3 runs in a row with \"") + c.ending +
                             "\"; set aside as netmail\\1.bad.";
    EXPECT_NE(std::find(last.console.begin(), last.console.end(), line), last.console.end()) << ::testing::PrintToString(last.console);
    EXPECT_EQ(dir.Read("netmail/1.bad"), Request("Alice"));
    EXPECT_FALSE(dir.Exists("netmail/2.msg"));  // the request after it was answered
    std::vector<std::string> log = LogTexts(dir);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        std::string("Set aside message netmail\\1.msg as netmail\\1.bad after 3 runs in a row "
                                    "ended with \"") +
                            c.ending + "\"."),
              log.end());
  }
}

TEST(SetAside, AnEarlierMessageSetAsideIsNotWrittenOver) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("zandrlox.ctl", "12\r\n22\r\n");
  dir.Write("netmail/1.msg", Request("Alice"));
  dir.Write("netmail/1.bad", "set aside last month");
  for (int k = 0; k < 4; ++k) RunWith(dir, kUnreadable);
  EXPECT_EQ(dir.Read("netmail/1.bad"), "set aside last month");
  EXPECT_EQ(dir.Read("netmail/1.b01"), Request("Alice"));
}

// The streak names the message by its time stamp too: a new message that
// later takes the number of one that failed starts with a clean slate.
TEST(SetAside, ANewMessageUnderTheSameNumberStartsAnew) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("zandrlox.ctl", "12\r\n22\r\n");
  dir.Write("netmail/1.msg", Request("Alice"));
  for (int k = 0; k < 3; ++k) RunWith(dir, kUnreadable);
  dir.Write("netmail/1.msg", Request("Carol"));
  dir.SetDate("netmail/1.msg", {2026, 12, 22, 11, 0, 0});
  Outcome o = RunWith(dir, kNone);
  EXPECT_EQ(o.code, 2);
  EXPECT_FALSE(dir.Exists("netmail/1.bad"));
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
}

// Reading this one message runs out of memory, as a request far too big
// for the machine would.
class MemoryEatingMessage : public FaultyDisk {
 public:
  using FaultyDisk::FaultyDisk;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override {
    if (path == "netmail\\1.msg") throw std::bad_alloc();
    return FaultyDisk::OpenRead(path);
  }
};

// Running out of memory over one request counts against it; message numbers
// used up say nothing about the request and never count.
TEST(SetAside, OutOfMemoryCountsAndUsedUpNumbersDoNot) {
  struct Case {
    const char* what;
    bool eatMemory;
    const char* lastMessage;  // the netmail's highest number
    bool setAside;
  } cases[] = {
      {"out of memory", true, "2.msg", true},
      {"message numbers used up", false, "32767.msg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildStation(dir);
    dir.Write("zandrlox.ctl", "12\r\n22\r\n");
    dir.Write("netmail/1.msg", Request("Alice"));
    dir.Write(std::string("netmail/") + c.lastMessage, Request("Bob"));
    std::vector<int> codes;
    for (int k = 0; k < 4; ++k) {
      RealDisk real(dir.Path());
      MemoryEatingMessage eating(real);
      FaultyDisk plain(real);
      FixedClock clock({2026, 12, 22, 10, 30, 0});
      std::ostringstream console;
      codes.push_back(ProgramMain({}, c.eatMemory ? static_cast<Disk&>(eating) : plain, clock, console));
    }
    EXPECT_EQ(dir.Exists("netmail/1.bad"), c.setAside) << ::testing::PrintToString(codes);
    EXPECT_EQ(codes.front(), c.eatMemory ? Code(ExitCode::OutOfMemory) : Code(ExitCode::MustRenumber));
    if (c.setAside) {
      EXPECT_EQ(codes.back(), Code(ExitCode::RequestsServed));
    } else {
      EXPECT_FALSE(dir.Exists("zandrlox.flr"));
    }
  }
}

}  // namespace
}  // namespace zlx::test
