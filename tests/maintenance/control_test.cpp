// The control file and the maintenance it paces: the month-change requests
// of registered nodes, the schedule of the periodic maintenance, its notices,
// and the age of a list.
#include "maintenance/control.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "netmail/replyrecord.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// Ten in the morning of a March day in 2027. The tests use it both as the station's clock and,
// moved by AddDays, as the date of a list, so differences between two such values come out in
// whole days.
DosDateTime March(int day) { return {2027, 3, day, 10, 0, 0}; }

// True only when a whole console line equals the given one; a line that merely contains the text
// does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Keeps the order in which the station lists its messages, so comparing the result checks the
// order of sending as well as the count.
std::vector<std::string> Subjects(const Station& s) {
  std::vector<std::string> subjects;
  for (const std::string& name : s.Messages()) subjects.push_back(s.Message(name).Subject());
  return subjects;
}

// The periodic round runs when today's day is more than ten above the stored one: 1 to 11 is ten
// and stays quiet, 1 to 12 is eleven and runs. A stored day later than today (20 to 3) gives a
// negative difference and also stays quiet.
TEST(RunMaintenance, PeriodicScheduleWithinAMonth) {
  struct Case {
    int storedDay, today;
    bool periodic;
  } cases[] = {
      {1, 2, false},  {1, 5, false},  {1, 11, false}, {1, 12, true},  {1, 31, true},
      {12, 22, false}, {12, 23, true}, {21, 31, false}, {20, 31, true}, {5, 5, false},
      {20, 3, false},
  };
  for (const Case& c : cases) {
    // A new station for each case, so that neither console lines nor files carry over from the one
    // before.
    Station s("", March(c.today));
    // The stored month is the clock's own, which keeps the month change out of every case.
    const std::string stored = "3\r\n" + std::to_string(c.storedDay) + "\r\n";
    s.dir.Write("zandrlox.ctl", stored);
    s.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n");
    RunMaintenance(s.run());
    const std::string label = std::to_string(c.storedDay) + " -> " + std::to_string(c.today);
    EXPECT_EQ(Contains(s.Console(), "Performing periodic maintenance..."), c.periodic) << label;
    // A round moves the stored day to today, so the next interval counts from it. Without a round
    // the file must stay byte for byte as it was.
    EXPECT_EQ(s.dir.Read("zandrlox.ctl"), c.periodic ? "3\r\n" + std::to_string(c.today) + "\r\n" : stored)
        << label;
    // The registered node has no list on hand, so a round sends exactly one notice; an empty
    // result shows that no round took place.
    EXPECT_EQ(Subjects(s), c.periodic ? std::vector<std::string>{"Missing File List."}
                                      : std::vector<std::string>{})
        << label;
    EXPECT_TRUE(s.dir.List("outbound").empty()) << label;  // no month change
  }
}

// In each line the first address names the list and the second the node it is fetched from. A bad
// address in either place spoils the line, so of these seven only 1:105/42, 1:105/43 and 1:105/45
// lead to a request.
const char* const kRegistry =
    "1:396/1 1:396/1\r\n"   // the server itself
    "2:250/5 2:250/5\r\n"   // one of its AKAs
    "1:105/42 1:105/42\r\n"
    "1:105/43 1:105/0\r\n"  // list fetched from the hub
    "1:-5/3 1:-5/3\r\n"     // no file name may come of these two
    "1:105/44 1:ABC/5\r\n"
    "1:105/45 1:105/45\r\n";

TEST(RunMaintenance, MonthChangeRequestsEveryRegisteredList) {
  Station s("AKA 2:250/5\r\n", March(5));
  s.dir.Write("zandrlox.ctl", "2\r\n25\r\n");
  s.dir.Write("zandrlox.reg", kRegistry);
  RunMaintenance(s.run());
  EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n5\r\n");
  // The new control file is prepared under this name and then renamed, so nothing of it may remain
  // after a good run.
  EXPECT_FALSE(s.dir.Exists("zandrctl.$$$"));
  // Outbound names are net and node in hexadecimal: 105 is 0069 and 45 is 002d. The list of
  // 1:105/43 is asked of the hub 1:105/0, hence 00690000 and no file for 002b.
  EXPECT_EQ(s.dir.List("outbound"), (std::vector<std::string>{"00690000.flo", "00690000.req", "0069002a.flo",
                                                              "0069002a.req", "0069002d.flo", "0069002d.req"}));
  EXPECT_EQ(s.dir.Read("outbound/0069002a.req"), "0106902A.asf\r\n");
  EXPECT_EQ(s.dir.Read("outbound/00690000.req"), "0106902B.asf\r\n");
  EXPECT_EQ(s.dir.Read("outbound/0069002d.req"), "0106902D.asf\r\n");
  // Zone 2 requests would go here; the only zone 2 line is the server's own AKA, which is not
  // asked for a list.
  EXPECT_FALSE(s.dir.Exists("outbound.002"));
  EXPECT_EQ(Subjects(s), (std::vector<std::string>{"File Request.", "File Request.", "File Request."}));
  EXPECT_EQ(s.Console(), (std::vector<std::string>{
                             "Writing control file zandrlox.ctl",
                             "Bad address in zandrlox.reg - no file request for 1:-5/3 1:-5/3",
                             "Bad address in zandrlox.reg - no file request for 1:105/44 1:ABC/5",
                         }));
  EXPECT_EQ(s.dir.Read("zandrlox.reg"), kRegistry);  // maintenance never changes it
}

// The month change by itself sets the stored day to today, yet the round is still judged by the
// day read at the start: 20 - 1 = 19, more than ten. Hence the control file is written twice, once
// for each part.
TEST(RunMaintenance, MonthChangeAndPeriodicInOneRun) {
  Station s("", March(20));
  s.dir.Write("zandrlox.ctl", "2\r\n1\r\n");
  s.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n");
  RunMaintenance(s.run());
  EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n20\r\n");
  EXPECT_EQ(Subjects(s), (std::vector<std::string>{"File Request.", "Missing File List."}));
  EXPECT_EQ(s.Console(), (std::vector<std::string>{"Writing control file zandrlox.ctl",
                                                   "Performing periodic maintenance...",
                                                   "Writing control file zandrlox.ctl"}));
}

// A missing file means a month change but no round, even on the 28th: the absent day must not be
// taken as 0, which would make the difference 28. Unlike an unreadable file, it brings no
// complaint on the console.
TEST(RunMaintenance, WithoutAControlFileOnlyTheMonthChange) {
  Station s("", March(28));
  std::filesystem::remove(s.dir / "zandrlox.ctl");
  s.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n");
  RunMaintenance(s.run());
  EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n28\r\n");
  EXPECT_EQ(Subjects(s), std::vector<std::string>{"File Request."});
  EXPECT_EQ(s.Console(), std::vector<std::string>{"Writing control file zandrlox.ctl"});

  // The next run in the same month requests nothing, though no list came.
  Station again("", March(28));
  // Carrying the control file over is what makes this station the next run: same month, and 28 -
  // 28 = 0 days.
  again.dir.Write("zandrlox.ctl", s.dir.Read("zandrlox.ctl"));
  again.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n");
  RunMaintenance(again.run());
  EXPECT_TRUE(again.Messages().empty());
  EXPECT_TRUE(again.Console().empty());
  EXPECT_EQ(again.dir.Read("zandrlox.ctl"), "3\r\n28\r\n");
}

// Blanks around a number, words after it, bare line feeds and a missing last line end are
// accepted; a month outside 1 to 12, a day above 31, a sign or leading letters are not. A leading
// Ctrl-Z leaves nothing to read. Its literal is split because "\x1a3" would be read as one
// hexadecimal escape.
TEST(RunMaintenance, ControlFileReading) {
  struct Case {
    const char* control;
    bool readable;  // else treated as missing: month change, no periodic, written anew
  } cases[] = {
      {"3\r\n1\r\n", true},
      {" 3 \r\n 1 trailing words\r\n", true},
      {"3\n1\n", true},
      {"3\r\n1", true},
      {"abc\r\ndef\r\n", false},
      {"3\r\n", false},
      {"", false},
      {"\r\n\r\n", false},
      {"13\r\n1\r\n", false},
      {"0\r\n1\r\n", false},
      {"3\r\n32\r\n", false},
      {"-3\r\n1\r\n", false},
      {"3\r\nx1\r\n", false},
      {"\x1a" "3\r\n1\r\n", false},
  };
  for (const Case& c : cases) {
    Station s("", March(15));
    s.dir.Write("zandrlox.ctl", c.control);
    s.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n");
    RunMaintenance(s.run());
    std::vector<std::string> console = s.Console();
    if (c.readable) {
      // March 1 stored: no month change, periodic maintenance on the 15th.
      EXPECT_EQ(Subjects(s), std::vector<std::string>{"Missing File List."}) << c.control;
      EXPECT_FALSE(Contains(console, "Bad control file zandrlox.ctl - it is written anew.")) << c.control;
    } else {
      // A request and no notice: the day of a bad file is not used either, even where, as in "13,
      // 1", it would have been due for a round on the 15th.
      EXPECT_EQ(Subjects(s), std::vector<std::string>{"File Request."}) << c.control;
      EXPECT_EQ(console, (std::vector<std::string>{"Bad control file zandrlox.ctl - it is written anew.",
                                                   "Writing control file zandrlox.ctl"}))
          << c.control;
    }
    // Both ways end alike: the round stores the day for a readable file, the month change for a
    // bad one.
    EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n15\r\n") << c.control;
  }
}

// The registry is created, empty, on either path, and its console line comes last, after the
// control file is written. In the first case 15 - 25 is negative, so no round runs although more
// than ten real days have passed since February 25.
TEST(RunMaintenance, CreatesAMissingRegistry) {
  struct Case {
    const char* control;
    std::vector<std::string> console;
  } cases[] = {
      {"2\r\n25\r\n", {"Writing control file zandrlox.ctl", "Creating registered file zandrlox.reg"}},
      {"3\r\n1\r\n",
       {"Performing periodic maintenance...", "Writing control file zandrlox.ctl",
        "Creating registered file zandrlox.reg"}},
  };
  for (const Case& c : cases) {
    Station s("", March(15));
    s.dir.Write("zandrlox.ctl", c.control);
    std::filesystem::remove(s.dir / "zandrlox.reg");
    s.WriteDated("filelists/0106902A.asf", March(10));
    RunMaintenance(s.run());
    EXPECT_EQ(s.Console(), c.console) << c.control;
    EXPECT_TRUE(s.dir.Exists("zandrlox.reg"));
    EXPECT_EQ(s.dir.Read("zandrlox.reg"), "");
  }
}

// Notices go out in three groups: missing lists from the last registry line to the first, then
// unregistered systems, then old lists. A list of 40 days is still good and one of 41 is out of
// date, so 1:291/86 gets two notices and 1:105/44 one.
TEST(RunMaintenance, PeriodicNoticesInOrder) {
  Station s("AKA 2:250/5\r\n", March(15));
  s.dir.Write("zandrlox.ctl", "3\r\n1\r\n");
  s.dir.Write("zandrlox.reg",
              "1:105/42 1:105/42\r\n"   // list on hand and fresh
              "1:105/43 1:105/0\r\n"    // no list
              "2:280/100 2:280/100\r\n"  // no list
              "1:-5/3 1:-5/3\r\n");     // no notice to such an address
  s.WriteDated("filelists/0106902A.asf", AddDays(March(15), -10));
  s.WriteDated("filelists/0106902C.asf", AddDays(March(15), -40));  // 1:105/44, unregistered
  s.WriteDated("filelists/01123056.ASF", AddDays(March(15), -41));  // 1:291/86, unregistered, old
  // Message numbers go on from this counter, so the first notice is 21.msg.
  s.run().counter = 20;
  RunMaintenance(s.run());

  // Must stop the test on a mismatch, since the loop below indexes five messages.
  ASSERT_EQ(s.Messages(), (std::vector<std::string>{"21.msg", "22.msg", "23.msg", "24.msg", "25.msg"}));
  // The sender is the station's address in the receiver's zone: the AKA 2:250/5 for zone 2, the
  // main address for zone 1.
  struct Expected {
    const char* subject;
    NodeAddress dest;
    NodeAddress orig;
  } expected[] = {
      {"Missing File List.", {2, 280, 100, 0}, {2, 250, 5, 0}},
      {"Missing File List.", {1, 105, 43, 0}, {1, 396, 1, 0}},
      {"Unregistered System.", {1, 105, 44, 0}, {1, 396, 1, 0}},
      {"Unregistered System.", {1, 291, 86, 0}, {1, 396, 1, 0}},
      {"Out of date file list.", {1, 291, 86, 0}, {1, 396, 1, 0}},
  };
  for (int i = 0; i < 5; ++i) {
    test::StoredMessage m = s.Message(s.Messages()[i]);
    EXPECT_EQ(m.Subject(), expected[i].subject) << i;
    EXPECT_EQ(m.Header.DestZone, expected[i].dest.Zone) << i;
    EXPECT_EQ(m.Header.DestNet, expected[i].dest.Net) << i;
    EXPECT_EQ(m.Header.DestNode, expected[i].dest.Node) << i;
    EXPECT_EQ(test::BodyLines(m.Text).front(),
              "\x01INTL " + AddressText(expected[i].dest) + " " + AddressText(expected[i].orig))
        << i;
  }
  std::vector<std::string> old = test::BodyText(s.Message("25.msg"));
  ASSERT_GE(old.size(), 3u);
  // 41 days before March 15 is February 2, printed with the year first.
  EXPECT_NE(old[2].find("It is dated 27/02/02."), std::string::npos) << old[2];
  EXPECT_TRUE(Contains(s.Console(), "Bad address in zandrlox.reg - no notice to 1:-5/3"));
  EXPECT_TRUE(s.dir.List("outbound").empty());
}

// The month change passes over the server's own line, but the periodic round does not: 1:396/1
// gets a notice too.
TEST(RunMaintenance, EmptyCatalogueNotifiesEveryRegisteredNode) {
  Station s("", March(15));
  s.dir.Write("zandrlox.ctl", "3\r\n1\r\n");
  s.dir.Write("zandrlox.reg", "1:105/42 1:105/42\r\n1:105/43 1:105/43\r\n1:396/1 1:396/1\r\n");
  RunMaintenance(s.run());
  ASSERT_EQ(Subjects(s), (std::vector<std::string>{"Missing File List.", "Missing File List.",
                                                   "Missing File List."}));
  // Newest registry line first; the server's own line takes part like any other.
  EXPECT_EQ(s.Message("1.msg").Header.DestNode, 1);
  EXPECT_EQ(s.Message("2.msg").Header.DestNode, 43);
  EXPECT_EQ(s.Message("3.msg").Header.DestNode, 42);
}

// The rename fails once the maintenance has been recorded: the old control
// file stays until the next run completes the maintenance from its record.
TEST(RunMaintenance, FailedRenameKeepsTheOldControlFileUntilTheNextRun) {
  Station s("", March(5));
  s.dir.Write("zandrlox.ctl", "2\r\n25\r\n");
  // Wraps the station's own disk, so whatever the failed run leaves is there for the later,
  // undisturbed run to find.
  test::FaultyDisk faulty(s.test->disk);
  faulty.FailOn(test::FaultyDisk::kRename, "zandrctl.$$$", Code(DosCode::AccessDenied));
  zlx::Run run(faulty, s.test->clock, s.test->console);
  // This run is built by hand, so it needs the station's configuration copied in.
  run.config = s.run().config;
  try {
    RunMaintenance(run);
    // Not fatal, so the state of the files is still checked when no error comes.
    ADD_FAILURE() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::AccessDenied));
  }
  EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "2\r\n25\r\n");
  // Runs on the plain disk, where the rename succeeds; the record must be gone afterwards, or the
  // same maintenance would be completed again.
  CompleteInterruptedReply(s.run());
  EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n5\r\n");
  EXPECT_FALSE(s.dir.Exists("zandrctl.$$$"));
  EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
}

// The age is counted in real days on full years, across the turn of a year
// and of a century, and over months of any length.
TEST(ListAge, DaysOnFullYears) {
  // Dates are two digits each of year, month and day. Most cases come in pairs around the 40-day
  // limit: from 260120 to March 1 is 11 + 28 + 1 = 40. Year 99 seen from 2000 is 1999, while 79
  // seen from 2079 is 2079. A date ahead of today gives a negative age, not 0.
  struct Case {
    DosDateTime today;
    const char* date;
    int age;
  } cases[] = {
      {{2027, 3, 15, 0, 0, 0}, "270315", 0},
      {{2026, 12, 22, 0, 0, 0}, "261112", 40},
      {{2026, 12, 22, 0, 0, 0}, "261111", 41},
      {{2026, 3, 1, 0, 0, 0}, "260120", 40},   // over February
      {{2026, 3, 1, 0, 0, 0}, "260119", 41},
      {{2026, 8, 1, 0, 0, 0}, "260621", 41},   // over two long months
      {{2027, 1, 5, 0, 0, 0}, "261126", 40},   // across the turn of a year
      {{2027, 1, 5, 0, 0, 0}, "261125", 41},
      {{2000, 1, 5, 0, 0, 0}, "991126", 40},   // across the turn of a century
      {{2000, 1, 5, 0, 0, 0}, "991125", 41},
      {{2079, 12, 31, 0, 0, 0}, "791231", 0},
      {{2027, 3, 15, 0, 0, 0}, "270320", -5},
  };
  for (const Case& c : cases) EXPECT_EQ(ListAge(c.today, c.date), c.age) << c.date;
}

}  // namespace
}  // namespace zlx
