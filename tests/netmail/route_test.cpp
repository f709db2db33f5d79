// Tests of the route file: first matching line wins, patterns and ranges,
// bad lines, and the default file made when none exists.
#include "netmail/route.h"

#include <gtest/gtest.h>

#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

struct RouteCase {
  const char* File;
  const char* Address;
  RouteCode Expected;
};

class RouteLookupTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteLookupTable, GivesTheCodeOfTheFirstMatchingLine) {
  const RouteCase& c = GetParam();
  StationRun s;  // server 1:396/1
  s.dir.Write("zandrlox.rte", c.File);
  EXPECT_EQ(RouteLookup(s.run(), ParseAddress(c.Address)), c.Expected) << c.File << " / " << c.Address;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RouteLookupTable,
    ::testing::Values(
        // First matching line wins.
        RouteCase{"HOLD 1:396/5\r\nNORM ALL\r\n", "1:396/5", RouteCode::Hold},
        RouteCase{"HOLD 1:396/5\r\nNORM ALL\r\n", "1:396/6", RouteCode::Norm},
        RouteCase{"NORM ALL\r\nHOLD 1:396/5\r\n", "1:396/5", RouteCode::Norm},
        // A node pattern names the node alone, not its points.
        RouteCase{"NORM 1:396/1\r\n", "1:396/1", RouteCode::Norm},
        RouteCase{"NORM 1:396/1\r\n", "1:396/1.3", RouteCode::Unlisted},
        RouteCase{"BAR 1:396/1.3\r\n", "1:396/1.3", RouteCode::Bar},
        RouteCase{"BAR 1:396/1.3\r\n", "1:396/1", RouteCode::Unlisted},
        // ALL in any case, and ranges, cover points.
        RouteCase{"mailhold all\r\n", "2:5/6.7", RouteCode::MailHold},
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:396/15.2", RouteCode::MailHold},
        // Node ranges: k stars cover 10^k nodes from the lowest.
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:396/10", RouteCode::MailHold},
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:396/19", RouteCode::MailHold},
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:396/20", RouteCode::Unlisted},
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:396/9", RouteCode::Unlisted},
        RouteCase{"MAILHOLD 1:396/1*\r\n", "1:397/15", RouteCode::Unlisted},
        RouteCase{"NOTIFY 1:396/2**\r\n", "1:396/299", RouteCode::Notify},
        RouteCase{"NOTIFY 1:396/2**\r\n", "1:396/300", RouteCode::Unlisted},
        RouteCase{"NOTIFY *\r\n", "1:396/9", RouteCode::Notify},
        RouteCase{"NOTIFY *\r\n", "1:396/10", RouteCode::Unlisted},
        // A star before the slash never matches.
        RouteCase{"HOLD 1:39*/5\r\n", "1:390/5", RouteCode::Unlisted},
        RouteCase{"HOLD 1:*/5\r\n", "1:0/5", RouteCode::Unlisted},
        // Partial patterns take the current zone and net.
        RouteCase{"REQHOLD 250/5\r\n", "1:250/5", RouteCode::ReqHold},
        RouteCase{"REQHOLD 250/5\r\n", "2:250/5", RouteCode::Unlisted},
        RouteCase{"REQHOLD 7\r\n", "1:396/7", RouteCode::ReqHold},
        // Each valid pattern sets the zone and net for the next ones.
        RouteCase{"NORM 1:396/1 2 3\r\n", "1:396/3", RouteCode::Norm},
        RouteCase{"HOLD 2:250/1 7\r\n", "2:250/7", RouteCode::Hold},
        RouteCase{"HOLD 2:250/1 7\r\n", "1:396/7", RouteCode::Unlisted},
        RouteCase{"HOLD 2:250/1 300/4 9\r\n", "2:300/9", RouteCode::Hold},
        // A leading zero makes a text that no address has.
        RouteCase{"HOLD 1:396/05\r\n", "1:396/5", RouteCode::Unlisted},
        // A pattern that is no number never matches, but its zone and net
        // (read as 0) are the current ones for the words after it.
        RouteCase{"HOLD a:b/c\r\n", "0:0/0", RouteCode::Unlisted},
        RouteCase{"HOLD a:b/c 5\r\n", "0:0/5", RouteCode::Hold},
        RouteCase{"HOLD a:b/c 5\r\n", "1:396/5", RouteCode::Unlisted},
        // Invalid patterns are skipped; the words after them still count.
        RouteCase{"HOLD 1:12345/1 1:396/8\r\n", "1:396/8", RouteCode::Hold},
        // Comments, empty lines, comment-only lines and lines without patterns.
        RouteCase{"; policy\r\n\r\nBAR ; no more requests\r\nNORM ALL\r\n", "1:5/6", RouteCode::Norm},
        RouteCase{"HOLD 1:5/7 ; 1:5/6\r\nNORM 1:5/6\r\n", "1:5/6", RouteCode::Norm},
        // Command words in any case; a bad command line is ignored.
        RouteCase{"NotifyMailHold 1:5/6\r\n", "1:5/6", RouteCode::NotifyMailHold},
        RouteCase{"FOO ALL\r\nHOLD ALL\r\n", "1:5/6", RouteCode::Hold},
        // Nothing matches in an empty file.
        RouteCase{"", "1:396/1", RouteCode::Unlisted},
        // Lines ended by LF alone are read as lines too.
        RouteCase{"HOLD 1:396/5\nBAR ALL\n", "1:396/6", RouteCode::Bar}));

TEST(RouteLookup, CreatesAMissingFileWithTheDefaultRule) {
  StationRun s;
  s.dir.Write("zandrlox.rte", "");
  std::remove((s.dir / "zandrlox.rte").c_str());
  EXPECT_EQ(RouteLookup(s.run(), ParseAddress("3:4/5")), RouteCode::Norm);
  EXPECT_EQ(s.t.Lines(), std::vector<std::string>{"Creating route file..."});
  EXPECT_EQ(s.dir.Read("zandrlox.rte"), "NORM ALL\r\n");
  // The next lookup reads the new file, silently.
  EXPECT_EQ(RouteLookup(s.run(), ParseAddress("1:2/3.4")), RouteCode::Norm);
  EXPECT_EQ(s.t.Lines().size(), 1u);
}

TEST(RouteLookup, ReportsEveryBadCommandLineItReads) {
  StationRun s;
  s.dir.Write("zandrlox.rte", "foo ALL\r\n   \r\nHOLD 1:5/6\r\nBAD ALL\r\n");
  EXPECT_EQ(RouteLookup(s.run(), ParseAddress("1:5/6")), RouteCode::Hold);
  // The line after the match is not read.
  EXPECT_EQ(s.t.Lines(), (std::vector<std::string>{"Bad command in route file - FOO.",
                                                   "Bad command in route file - ."}));
}

TEST(RouteLookup, AnUnreadableFileEndsTheRun) {
  FaultyStationRun s;
  s.disk.FailOn(FaultyDisk::kRead, "zandrlox.rte", Code(DosCode::ReadFault));
  try {
    RouteLookup(s.run, ParseAddress("1:2/3"));
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::ReadFault));
  }
}

TEST(RouteMatches, StartsFromTheGivenZoneAndNet) {
  EXPECT_TRUE(RouteMatches("HOLD 7", ParseAddress("3:100/7"), 3, 100));
  EXPECT_FALSE(RouteMatches("HOLD 7", ParseAddress("3:100/7"), 1, 100));
  EXPECT_FALSE(RouteMatches("HOLD", ParseAddress("3:100/7"), 3, 100));
}

// The patterns in the route file's own syntax, read as strictly as the
// sysop's other addresses: a lookup skips a bad one silently, so a typo
// would leave a node without the policy the sysop wrote for it.
TEST(RoutePatternProblem, EachFormAndItsFaults) {
  struct Case {
    const char* pattern;
    const char* problem;
  } cases[] = {
      {"ALL", ""},
      {"all", ""},
      {"1:396/5", ""},
      {"1:396/5.3", ""},
      {"396/5", ""},
      {"5", ""},
      {"1:396/1*", ""},
      {"2**", ""},
      {"*", ""},
      {"396/*****", ""},
      {"1:396/5x", "its node part holds a character that is no digit"},
      {"39x/5", "its net part holds a character that is no digit"},
      {"1:396/-5", "its node number is negative"},
      {"1:396/70000", "its node number is beyond 32767"},
      {"1:396/9****", "its node number is beyond 32767"},
      {"1:3*/5", "a \"*\" stands only in the node number"},
      {"1:396/1*5", "the \"*\" of a range stand at the end of its node number"},
      {"1:396/5.*", "a range of nodes has no point"},
      {"1:5", "it is not of the form zone:net/node"},
      {"1:396/", "its node part is empty"},
      {"HOST", "its node part holds a character that is no digit"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoutePatternProblem(c.pattern), c.problem) << c.pattern;
}

TEST(CheckRoutePatterns, NamesEveryBadPatternWithItsLine) {
  TempDir dir;
  dir.Write("zandrlox.rte", "; the sysop's policy\r\nHOLD 1:396/5 39x/5 ; hub\r\nFOO 1:x/1\r\nNORM ALL 1:396/-1\r\n");
  TestRun t(dir.Path());
  EXPECT_FALSE(CheckRoutePatterns(t.run));
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                           "Bad address pattern in ZANDRLOX.RTE - 39x/5",
                           "ZANDRLOX.RTE line 2: \"HOLD 1:396/5 39x/5\" - its net part holds a character that is no digit.",
                           "Bad address pattern in ZANDRLOX.RTE - 1:396/-1",
                           "ZANDRLOX.RTE line 4: \"NORM ALL 1:396/-1\" - its node number is negative."}));
  TempDir none;
  TestRun missing(none.Path());
  EXPECT_TRUE(CheckRoutePatterns(missing.run));
  EXPECT_FALSE(none.Exists("zandrlox.rte"));
}

TEST(RouteAttribute, LocalAlwaysAndHoldOnTopByCode) {
  const uint16_t held = kAttrLocal | kAttrHold;
  const std::pair<RouteCode, uint16_t> cases[] = {
      {RouteCode::Unlisted, kAttrLocal}, {RouteCode::Norm, kAttrLocal},   {RouteCode::MailHold, held},
      {RouteCode::ReqHold, kAttrLocal},  {RouteCode::Notify, kAttrLocal}, {RouteCode::NotifyMailHold, held},
      {RouteCode::Bar, kAttrLocal},      {RouteCode::Hold, held}};
  for (auto [code, bits] : cases) EXPECT_EQ(RouteAttribute(code), bits) << static_cast<int>(code);
}

}  // namespace
}  // namespace zlx::test
