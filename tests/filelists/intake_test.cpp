// Taking in arrived file lists: where each list ends up, the AKA file, the
// responses to the senders, failures part-way, and whole runs of the server.
#include "filelists/intake.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include <functional>

#include <gtest/gtest.h>

#include "core/text.h"
#include "filelists/format.h"
#include "filelists/validate.h"
#include "server.h"
#include "netmail/replyrecord.h"
#include "service/listings.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::BodyLines;
using test::EncodeList;
using test::FaultyDisk;
using test::ListLine;
using test::LoadMessage;
using test::StoredMessage;
using test::TempDir;
using test::TestRun;
using test::BuildStation;

// A well-formed list with two AKAs (lines 4 and 5).
std::vector<ListLine> GoodLines(const std::string& address) {
  return {{1, "A"},          {2, "ZanList list"}, {3, address},        {13, "2:250/5"},
          {13, "2:250/6"},   {4, "Test_BBS"},     {5, "555-123-4567"}, {6, "Utilities"},
          {7, "PKZ204G.EXE"}, {8, "202574"},      {9, "251103"},       {10, "PKZIP archiver"}};
}
std::string GoodList(const std::string& address) { return EncodeList(GoodLines(address)); }
// The same without its AKA lines.
std::string GoodListWithoutAkas(const std::string& address) {
  auto lines = GoodLines(address);
  lines.erase(lines.begin() + 3, lines.begin() + 5);
  return EncodeList(lines);
}
// Usable, with a warning for the date in line 11.
std::string WarnedList(const std::string& address) {
  auto lines = GoodLines(address);
  lines[10].Value = "251399";
  return EncodeList(lines);
}
// Unusable: the telephone number in line 7 has no hyphens.
std::string BadList(const std::string& address) {
  auto lines = GoodLines(address);
  lines[6].Value = "5551234567";
  return EncodeList(lines);
}

// The wording is compared character by character, double spaces included, so a change to the
// server's response text has to be made here as well.
const char kIntro[] =
    "The following errors and/or warnings are a result of your file list which was recently received:";
const char kUsable[] = "File List Status: Usable - will be used until new file list arrives.";
const char kUnusable[] = "File List Status: Unusable - please resubmit as soon as possible.";
const char kPlease[] =
    "Please correct the errors and resubmit your file list.  If you require assistance, please do not "
    "hesitate to contact the System Operator of this system.";

// The body a response carries for these messages and this status line.
std::vector<std::string> ResponseBody(const std::string& dest, const std::string& orig,
                                      const std::vector<std::string>& messages, const std::string& status) {
  // The INTL line names the destination first and the origin second. The messages stand between
  // the empty line after the introduction and the empty line before the status.
  std::vector<std::string> body{"\x01INTL " + dest + " " + orig, "\x01PID: ZLOX 1.10", kIntro, ""};
  body.insert(body.end(), messages.begin(), messages.end());
  // The last line carries the NUL that ends the message text, as no line end follows it. It is
  // appended as the character '\0'; the literal "\0" would add nothing, since it counts as an
  // empty C string.
  std::vector<std::string> rest{"",
                                status,
                                "",
                                kPlease,
                                "",
                                "Your cooperation is appreciated.",
                                "",
                                "This message was automatically created by Zanderlox.",
                                "",
                                "--- Zanderlox V1.10  ",
                                std::string(" * Origin: Test Archive Server (") + orig + ")" + '\0'};
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

// Log lines without their 20-character time stamps.
std::vector<std::string> LogTexts(const std::string& log) {
  std::vector<std::string> texts;
  // A line of 20 characters or fewer is kept whole, so it shows up in a failed comparison; for one
  // shorter than 20, substr would throw.
  for (const std::string& line : BodyLines(log))
    if (!line.empty()) texts.push_back(line.size() > 20 ? line.substr(20) : line);
  return texts;
}

// A run over a station through a disk that fails on demand.
struct FaultyRun {
  // Members are initialised in the order they are declared, not in the order of this list. The run
  // takes the disk, the clock and the console, so it has to stay declared after them, and the
  // faulty disk after the real one it wraps.
  explicit FaultyRun(const TempDir& dir) : real(dir.Path()), disk(real), run(disk, clock, console) {
    // The configuration is read before a test can arm a fault with FailOn, so the failure strikes
    // the intake and not the set-up.
    ReadConfigFile(disk, console, run.config, run.zones);
  }
  RealDisk real;
  FaultyDisk disk;
  FixedClock clock{{2026, 1, 1, 0, 0, 0}};
  std::ostringstream console;
  zlx::Run run;
};

// An intake over a station directory, configured from its zandrlox.cfg.
struct Intake {
  explicit Intake(const TempDir& dir) : t(dir.Path()) {
    ReadConfigFile(t.disk, t.console, t.run.config, t.run.zones);
    // A station built without the LOG line runs with the log closed and leaves no zandrlox.log
    // behind.
    if (t.run.config.LogEnabled) t.run.log.Open(t.disk, t.run.config.LogFileName);
  }
  // The counter is the last message number in use: with 41 the first response becomes 42.msg. The
  // log is closed at the end so that a test reads a finished file.
  void Go(int16_t counter = 0) {
    t.run.counter = counter;
    TakeInFileLists(t.run);
    t.run.log.Close();
  }
  TestRun t;
};

TEST(TakeInFileLists, GoodWarnedAndBadLists) {
  const char* kTaken5 = "AKA 2:250/5 is already an AKA of 1:396/17; not taken.";
  const char* kTaken6 = "AKA 2:250/6 is already an AKA of 1:396/17; not taken.";
  TempDir dir;
  BuildStation(dir, {"LOG\r\n"});
  dir.Write("netfiles/0118C011.asf", GoodList("1:396/17"));
  dir.Write("netfiles/0118C012.asf", WarnedList("1:396/18"));
  dir.Write("netfiles/0118C013.asf", BadList("1:396/19"));
  Intake in(dir);
  in.Go();

  EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118C013.bad"});
  EXPECT_EQ(dir.List("filelists"), (std::vector<std::string>{"0118C011.asf", "0118C012.asf"}));
  EXPECT_EQ(dir.Read("filelists/0118C011.asf"), GoodList("1:396/17"));
  // The AKAs stay with the node whose list named them first: the later
  // lists, the bad one too, are told so and take none of them, and the
  // warned list is filed without them, so that no reply shows its files at
  // the first node's AKAs.
  auto warnedFiled = GoodLines("1:396/18");
  warnedFiled[10].Value = "251399";
  warnedFiled.erase(warnedFiled.begin() + 3, warnedFiled.begin() + 5);
  EXPECT_EQ(dir.Read("filelists/0118C012.asf"), EncodeList(warnedFiled));
  EXPECT_EQ(dir.Read("netfiles/0118C013.bad"), BadList("1:396/19"));
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n");
  const std::string setAside = "Set aside 0118C013.asf from 1:396/19 as 0118C013.bad: Bad telephone number in line 7.";
  EXPECT_EQ(in.t.Lines(), (std::vector<std::string>{"Creating zandrlox.aka", "Moved 0118C011.asf",
                                                      "Moved 0118C012.asf", setAside}));
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (std::vector<std::string>{
                "Adding 2:250/6 as AKA for 1:396/17.", "Adding 2:250/5 as AKA for 1:396/17.",
                "Moved 0118C011.asf from 1:396/17.",
                "Refused 2:250/5 as AKA for 1:396/18: it is already an AKA of 1:396/17.",
                "Refused 2:250/6 as AKA for 1:396/18: it is already an AKA of 1:396/17.",
                "Moved 0118C012.asf from 1:396/18.", "Warned 1:396/18 of errors in file list.",
                "Refused 2:250/5 as AKA for 1:396/19: it is already an AKA of 1:396/17.",
                "Refused 2:250/6 as AKA for 1:396/19: it is already an AKA of 1:396/17.",
                "Warned 1:396/19 of errors in file list.", "Renamed file list to bad filelist.", setAside}));

  EXPECT_EQ(dir.List("netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));
  StoredMessage warned = LoadMessage(dir, "netmail/1.msg");
  EXPECT_EQ(BodyLines(warned.Text),
            ResponseBody("1:396/18", "1:396/1",
                         {"Bad file date for PKZ204G.EXE in line 11.", kTaken5, kTaken6}, kUsable));
  StoredMessage bad = LoadMessage(dir, "netmail/2.msg");
  EXPECT_EQ(BodyLines(bad.Text),
            ResponseBody("1:396/19", "1:396/1", {"Bad telephone number in line 7.", kTaken5, kTaken6}, kUnusable));
  for (const StoredMessage* m : {&warned, &bad}) {
    EXPECT_EQ(m->To(), "Sysop");
    EXPECT_EQ(m->From(), "Zanderlox V1.10");
    EXPECT_EQ(m->Subject(), "File List Response.");
    EXPECT_EQ(m->Header.Date, DateField({2026, 12, 22, 10, 30, 0}));
    EXPECT_EQ(m->Header.OrigZone, 1);
    EXPECT_EQ(m->Header.OrigNet, 396);
    EXPECT_EQ(m->Header.OrigNode, 1);
    EXPECT_EQ(m->Header.DestNet, 396);
    EXPECT_EQ(m->Header.Attribute, kAttrKillSent | kAttrLocal);
  }
  EXPECT_EQ(warned.Header.DestNode, 18);
  EXPECT_EQ(bad.Header.DestNode, 19);
}

// A list of 100 000 AKA lines once cost hundreds of megabytes at intake, a
// 60 MB AKA file and a log to match: now its AKA file, log and response stay
// the size of the bound.
TEST(TakeInFileLists, AFloodOfAkasCostsNoMoreThanTheBound) {
  TempDir dir;
  BuildStation(dir, {"LOG\r\n"});
  auto lines = GoodLines("1:396/17");
  std::vector<ListLine> akas;
  for (int i = 0; i < 100000; ++i) akas.push_back({13, std::to_string(1 + i / 30000) + ":" + std::to_string(i % 30000) + "/1"});
  lines.insert(lines.begin() + 3, akas.begin(), akas.end());
  dir.Write("netfiles/0118C011.asf", EncodeList(lines));
  Intake in(dir);
  in.Go();

  const std::string akaFile = dir.Read("zandrlox.aka");
  EXPECT_EQ(std::count(akaFile.begin(), akaFile.end(), '\n'), static_cast<long>(kMaxListAkas));
  EXPECT_LT(akaFile.size(), kMaxListAkas * 32);
  const std::vector<std::string> log = LogTexts(dir.Read("zandrlox.log"));
  EXPECT_EQ(log.size(), kMaxListAkas + 2);  // the AKAs, the move, the warning
  EXPECT_EQ(log.front(), "Adding 1:255/1 as AKA for 1:396/17.");  // newest first
  EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"});
  // Filed with the AKA lines taken only, so that no listing counts or names the rest.
  const std::string filed = dir.Read("filelists/0118C011.asf");
  long akaLines = 0;
  for (std::size_t at = filed.find("\n\r"); at != std::string::npos; at = filed.find("\n\r", at + 1)) ++akaLines;
  EXPECT_EQ(akaLines, static_cast<long>(kMaxListAkas));
  ASSERT_EQ(dir.List("netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(BodyLines(LoadMessage(dir, "netmail/1.msg").Text),
            ResponseBody("1:396/17", "1:396/1", {"AKAs beyond 256 refused, from the one in line 260."}, kUsable));
}

// An AKA line that is not taken is left out of the filed list: the search,
// the listings and the web pages read a list's AKA lines, not the AKA file,
// and would show the node's files at another node's address to a requester
// of that zone. The rest of the list, and its date, stay as sent.
TEST(TakeInFileLists, AkaLinesNotTakenAreLeftOutOfTheFiledList) {
  struct Case {
    const char* Name;
    const char* Aka;       // put between the list's two good AKAs
    int16_t RequesterZone;  // who would have been shown that address
  } cases[] = {
      {"another node's list address", "3:633/5", 3},
      {"another node's AKA", "4:44/4", 4},
      {"a malformed line that reads as another node's AKA", "4:44/4x", 4},
      {"the node's own address", "1:396/17", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    BuildStation(dir);
    dir.Write("filelists/0327D005.asf", GoodListWithoutAkas("3:633/5"));
    dir.Write("zandrlox.aka", "3:633/5 4:44/4\r\n");
    auto lines = GoodLines("1:396/17");
    lines.insert(lines.begin() + 4, ListLine{13, c.Aka});
    dir.Write("netfiles/0118C011.asf", EncodeList(lines));
    dir.SetDate("netfiles/0118C011.asf", {2025, 11, 3, 8, 15, 0});
    Intake in(dir);
    in.Go();
    EXPECT_EQ(dir.Read("filelists/0118C011.asf"), GoodList("1:396/17"));
    EXPECT_EQ(RealDisk(dir.Path()).GetStamp("filelists/0118C011.asf"), (DosDateTime{2025, 11, 3, 8, 15, 0}));
    EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{});
    EXPECT_EQ(dir.Read("zandrlox.aka"), "3:633/5 4:44/4\r\n1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n");
    ListReader filed(in.t.run.disk, JoinPath(in.t.run.config.FileListPath, "0118C011.asf"));
    const NodeListing node = ReadNodeListing(filed, "0118C011", "", c.RequesterZone);
    EXPECT_EQ(node.Address, "1:396/17");
    EXPECT_EQ(node.AkaCount, 2);
  }
}

TEST(TakeInFileLists, ListWithoutMessagesIsMovedSilentlyAndKeepsItsDate) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("netfiles/0118C011.asf", GoodList("1:396/17"));
  // A date well away from the clock's shows that the stamp travels with the list: the filed file
  // carries the date of the arrival and not the moment of filing.
  dir.SetDate("netfiles/0118C011.asf", {2025, 11, 3, 8, 15, 0});
  dir.Write("filelists/0118C011.asf", "older list");
  Intake in(dir);
  in.Go(41);
  EXPECT_EQ(dir.Read("filelists/0118C011.asf"), GoodList("1:396/17"));
  EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"});
  EXPECT_EQ(RealDisk(dir.Path()).GetStamp("filelists/0118C011.asf"), (DosDateTime{2025, 11, 3, 8, 15, 0}));
  EXPECT_TRUE(dir.List("netfiles").empty());
  EXPECT_TRUE(dir.List("netmail").empty());
  // No response was written, so the counter still names the last message in use.
  EXPECT_EQ(in.t.run.counter, 41);
  EXPECT_FALSE(dir.Exists("zandrlox.log"));
}

TEST(TakeInFileLists, NothingWaitingTouchesNothing) {
  TempDir dir;
  BuildStation(dir);
  // A file without the .asf extension does not count as an arrival. With no list to take in, even
  // the AKA file is not created.
  dir.Write("netfiles/readme.txt", "not a list");
  Intake in(dir);
  in.Go();
  EXPECT_FALSE(dir.Exists("zandrlox.aka"));
  EXPECT_TRUE(in.t.Lines().empty());
  EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"readme.txt"});
}

TEST(TakeInFileLists, ResponsesNumberedInListNameOrder) {
  TempDir dir;
  BuildStation(dir);
  // Written in reverse order; a list with no message in between takes no number.
  dir.Write("netfiles/0118C013.asf", BadList("1:396/19"));
  dir.Write("netfiles/0118C012.asf", GoodListWithoutAkas("1:396/18"));
  dir.Write("netfiles/0118C011.asf", WarnedList("1:396/17"));
  dir.Write("netmail/41.msg", test::TestMessage{}.Encode());
  Intake in(dir);
  in.Go(41);
  EXPECT_EQ(dir.List("netmail"), (std::vector<std::string>{"41.msg", "42.msg", "43.msg"}));
  EXPECT_EQ(LoadMessage(dir, "netmail/42.msg").Header.DestNode, 17);
  EXPECT_EQ(LoadMessage(dir, "netmail/43.msg").Header.DestNode, 19);
  EXPECT_EQ(in.t.run.counter, 43);
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n");
}

// The hold flag comes from the route file: a HOLD line naming the node wins over the NORM ALL
// below it, and a HOLD for another node has no effect. The origin is the station's address in the
// node's zone, so 2:250/17 is answered from 2:250/1, while zone 4, where the station has none,
// falls back to 1:396/1.
TEST(TakeInFileLists, ResponseHeaderFollowsRouteKillSentAndZone) {
  struct Case {
    const char* name;
    std::string config;
    std::string route;
    NodeAddress node;
    uint16_t attribute;
    std::string orig;
  } cases[] = {
      {"NORM with kill-sent", "", "NORM ALL\r\n", {1, 396, 17, 0}, kAttrKillSent | kAttrLocal, "1:396/1"},
      {"HOLD for the node", "", "HOLD 1:396/17\r\nNORM ALL\r\n", {1, 396, 17, 0},
       kAttrKillSent | kAttrLocal | kAttrHold,
       "1:396/1"},
      {"no kill-sent", "NOKILLSEND\r\n", "NORM ALL\r\n", {1, 396, 17, 0}, kAttrLocal, "1:396/1"},
      {"unlisted node", "", "HOLD 5:5/5\r\n", {1, 396, 17, 0}, kAttrKillSent | kAttrLocal, "1:396/1"},
      {"origin from the AKA in the node's zone", "AKA 2:250/1\r\nAKA 3:30/1\r\n", "NORM ALL\r\n",
       {2, 250, 17, 0}, kAttrKillSent | kAttrLocal, "2:250/1"},
      {"no address in the zone", "AKA 2:250/1\r\n", "NORM ALL\r\n", {4, 40, 17, 0},
       kAttrKillSent | kAttrLocal, "1:396/1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BuildStation(dir, {c.config});
    dir.Write("zandrlox.rte", c.route);
    dir.Write("netfiles/" + MakeListName(c.node) + ".asf", WarnedList(AddressText(c.node)));
    Intake in(dir);
    in.Go();
    StoredMessage m = LoadMessage(dir, "netmail/1.msg");
    EXPECT_EQ(m.Header.Attribute, c.attribute) << c.name;
    // The casts are there because a braced initialiser accepts no narrowing conversion from the
    // header's fields.
    EXPECT_EQ(AddressText({static_cast<int16_t>(m.Header.DestZone), static_cast<int16_t>(m.Header.DestNet),
                           static_cast<int16_t>(m.Header.DestNode), 0}),
              AddressText(c.node))
        << c.name;
    EXPECT_EQ(AddressText({static_cast<int16_t>(m.Header.OrigZone), static_cast<int16_t>(m.Header.OrigNet),
                           static_cast<int16_t>(m.Header.OrigNode), 0}),
              c.orig)
        << c.name;
    EXPECT_EQ(BodyLines(m.Text),
              ResponseBody(AddressText(c.node), c.orig, {"Bad file date for PKZ204G.EXE in line 11."}, kUsable))
        << c.name;
  }
}

// The line that tells the sysop of a list set aside names the first error,
// past the warnings before it, as the console and the log show it.
TEST(TakeInFileLists, ASetAsideListNamesItsFirstError) {
  struct Case {
    const char* name;
    std::function<void(std::vector<ListLine>&)> spoil;
    const char* reason;
  } cases[] = {
      {"warning_then_phone", [](auto& l) { l[0].Value = "a"; l[6].Value = "5551234567"; },
       "Bad telephone number in line 7."},
      {"address", [](auto& l) { l[2].Value = "1:396"; }, "Bad system address in line 3."},
      {"code", [](auto& l) { l[8].Code = 9; }, "Bad control code in line 9."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BuildStation(dir, {"LOG\r\n"});
    auto lines = GoodLines("1:396/19");
    c.spoil(lines);
    dir.Write("netfiles/0118C013.asf", EncodeList(lines));
    Intake in(dir);
    in.Go();
    const std::string line = std::string("Set aside 0118C013.asf from 1:396/19 as 0118C013.bad: ") + c.reason;
    EXPECT_EQ(in.t.Lines().back(), line) << c.name;
    EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")).back(), line) << c.name;
  }
}

// A second unusable list replaces the .bad file; a usable one leaves it alone.
TEST(TakeInFileLists, OlderBadFile) {
  struct Case {
    const char* name;
    std::string incoming;
    std::string bad;
    std::vector<std::string> filed;
  } cases[] = {
      {"second bad list replaces it", BadList("1:396/17"), BadList("1:396/17"), {}},
      {"usable list leaves it untouched", GoodList("1:396/17"), "first bad list", {"0118C011.asf"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BuildStation(dir);
    dir.Write("netfiles/0118C011.bad", "first bad list");
    dir.Write("netfiles/0118C011.asf", c.incoming);
    Intake in(dir);
    in.Go();
    // Both cases end with just the .bad name in this directory, so it takes the content and the
    // filed lists to tell replacing from leaving alone.
    EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118C011.bad"}) << c.name;
    EXPECT_EQ(dir.Read("netfiles/0118C011.bad"), c.bad) << c.name;
    EXPECT_EQ(dir.List("filelists"), c.filed) << c.name;
  }
}

TEST(TakeInFileLists, UnusableListKeepsTheOlderListInService) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("filelists/0118C011.asf", GoodList("1:396/17"));
  // 2:250/9 does not occur in the arriving list and is gone at the end: a list's AKAs replace the
  // node's whole earlier set instead of adding to it.
  dir.Write("zandrlox.aka", "1:396/17 2:250/9\r\n");
  std::vector<ListLine> lines = GoodLines("1:396/17");
  lines[2].Code = LineName;  // code 4 where the address belongs
  dir.Write("netfiles/0118C011.asf", EncodeList(lines));
  Intake in(dir);
  in.Go();
  EXPECT_EQ(dir.Read("filelists/0118C011.asf"), GoodList("1:396/17"));
  EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118C011.bad"});
  // Its valid AKAs are recorded all the same.
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n");
  EXPECT_EQ(BodyLines(LoadMessage(dir, "netmail/1.msg").Text),
            ResponseBody("1:396/17", "1:396/1", {"Bad control code in line 3."}, kUnusable));
}

TEST(TakeInFileLists, LowerCaseNamesAndExtensions) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("filelists/0118C011.ASF", "older list");
  dir.Write("netfiles/0118c011.ASF", GoodList("1:396/17"));
  dir.Write("netfiles/0118c012.bad", "older bad list");
  dir.Write("netfiles/0118C012.asf", BadList("1:396/18"));
  Intake in(dir);
  in.Go();
  EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.ASF"});
  // 0118C012.asf comes first and claims the AKAs, bad as it is; the good
  // list is filed without them.
  EXPECT_EQ(dir.Read("filelists/0118C011.ASF"), GoodListWithoutAkas("1:396/17"));
  EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118c012.bad"});
  EXPECT_EQ(dir.Read("netfiles/0118c012.bad"), BadList("1:396/18"));
}

// A file that ends in .asf but is not a node's list name and .asf is
// no node's list: it is renamed to its stem and .bad with a console and a
// log line (its name cleaned of control bytes), nothing is named from it,
// and the list beside it is taken in as ever.
TEST(TakeInFileLists, StrayNamesAreSetAsideAndTheRunGoesOn) {
  const struct {
    const char* name;
    const char* bad;
    const char* shown;  // the name as console and log show it
  } cases[] = {
      {"010EA005 second copy.asf", "010EA005 second copy.bad", "010EA005 second copy.asf"},
      {"0118C010.v2.asf", "0118C010.v2.bad", "0118C010.v2.asf"},
      {"01-8C011.asf", "01-8C011.bad", "01-8C011.asf"},  // "-8C" would read as a negative net
      {"0118C01.asf", "0118C01.bad", "0118C01.asf"},
      {"0118C0100.ASF", "0118C0100.bad", "0118C0100.ASF"},
      {"0118C01G.asf", "0118C01G.bad", "0118C01G.asf"},
      {"0118c011.ASF", "0118c011.bad", "0118c011.ASF"},  // a second copy of 0118C011.asf in another case
      {"01\r\n01 Jan 26 00:00:00  FORGED\x1b[2J.asf", "01\r\n01 Jan 26 00:00:00  FORGED\x1b[2J.bad",
       "01??01 Jan 26 00:00:00  FORGED?[2J.asf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    BuildStation(dir, {"LOG\r\n"});
    dir.Write(std::string("netfiles/") + c.name, GoodList("1:396/16"));
    dir.Write("netfiles/0118C011.asf", GoodList("1:396/17"));
    Intake in(dir);
    in.Go();
    EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{c.bad});
    EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"});
    EXPECT_TRUE(dir.List("netmail").empty());
    const std::string line = std::string("File ") + c.shown +
                             " in netfiles is not named as a file list (a node's list name and .asf); renamed to " +
                             std::string(c.shown).substr(0, std::string(c.shown).size() - 4) + ".bad.";
    EXPECT_EQ(in.t.Lines(), (std::vector<std::string>{line, "Creating zandrlox.aka", "Moved 0118C011.asf"}));
    const std::vector<std::string> log = LogTexts(dir.Read("zandrlox.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), line);
    for (const std::string& text : log) EXPECT_FALSE(HasControlByte(text)) << text;
  }
}

TEST(TakeInFileLists, OneDirectoryForArrivalsAndListsKeepsTheList) {
  // As sent, or with an AKA line not taken, which the list then loses in place.
  auto withOwnAka = GoodLines("1:396/17");
  withOwnAka.insert(withOwnAka.begin() + 5, ListLine{13, "1:396/17"});
  for (const std::string& sent : {GoodList("1:396/17"), EncodeList(withOwnAka)}) {
    for (const char* setting : {"netfiles", "NETFILES\\", "./netfiles/"}) {
      TempDir dir;
      BuildStation(dir, {std::string("FILELISTS ") + setting + "\r\n"});
      dir.Write("netfiles/0118C011.asf", sent);
      Intake in(dir);
      in.Go();
      EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118C011.asf"}) << setting;
      EXPECT_EQ(dir.Read("netfiles/0118C011.asf"), GoodList("1:396/17")) << setting;
    }
  }
}

TEST(TakeInFileLists, NulInAnEchoedValueDoesNotCutTheResponse) {
  TempDir dir;
  BuildStation(dir);
  auto lines = GoodLines("1:396/17");
  lines[3].Value = std::string("2:250\0x", 7);
  dir.Write("netfiles/0118C011.asf", EncodeList(lines));
  Intake in(dir);
  in.Go();
  EXPECT_EQ(BodyLines(LoadMessage(dir, "netmail/1.msg").Text),
            ResponseBody("1:396/17", "1:396/1",
                         {"Bad character (control code) in line 4.", "Bad AKA address 2:250?x in line 4."}, kUsable));
}

// A list of hundreds of faults gets one response of the length a reply part
// may have: its first 180 lines and how many more there are.
TEST(TakeInFileLists, ResponseToAListOfManyFaultsStaysOneShortMessage) {
  TempDir dir;
  BuildStation(dir);
  auto lines = GoodLines("1:396/17");
  for (int i = 0; i < 300; ++i) lines.insert(lines.end(), {{7, "F" + std::to_string(i)}, {8, "1"}, {9, "251399"}, {10, "d"}});
  dir.Write("netfiles/0118C011.asf", EncodeList(lines));
  Intake in(dir);
  in.Go();
  std::vector<std::string> shown;
  for (int i = 0; i < 180; ++i)
    shown.push_back("Bad file date for F" + std::to_string(i) + " in line " + std::to_string(15 + 4 * i) + ".");
  shown.push_back("... and 120 more errors and/or warnings, not shown here.");
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(BodyLines(LoadMessage(dir, "netmail/1.msg").Text), ResponseBody("1:396/17", "1:396/1", shown, kUsable));
}

// Whatever operation fails while a list replaces an older one, the file-list
// directory holds the old list or the new one, whole, and a list not yet
// filed is still waiting in the netfiles directory for the next run.
TEST(TakeInFileLists, FailureLeavesTheOldOrTheNewListWhole) {
  const std::string oldList = GoodList("1:396/17") + "\x06Old\r\n";
  const std::string newList = WarnedList("1:396/17");
  struct Case {
    FaultyDisk::Op op;
    const char* path;
    int skip;
  } cases[] = {
      {FaultyDisk::kOpenRead, "netfiles", 0},   {FaultyDisk::kOpenRead, "netfiles", 1},
      {FaultyDisk::kRead, "netfiles", 0},       {FaultyDisk::kRead, "netfiles", 2},
      {FaultyDisk::kView, "netfiles", 0},
      {FaultyDisk::kOpenWrite, "filelists", 0}, {FaultyDisk::kWrite, "filelists", 0},
      {FaultyDisk::kClose, "filelists", 0},     {FaultyDisk::kRename, "filelists", 0},
      {FaultyDisk::kRemove, "netfiles", 0},     {FaultyDisk::kOpenWrite, "netmail", 0},
      {FaultyDisk::kRename, "netmail", 0},      {FaultyDisk::kRename, "zandraka", 0},
      {FaultyDisk::kWrite, "zandraka", 0},
  };
  // The list as sent: as it is filed, or with an AKA line that is not taken
  // (the node's own address), so that it is filed as a copy without it.
  auto withOwnAka = GoodLines("1:396/17");
  withOwnAka[10].Value = "251399";
  withOwnAka.insert(withOwnAka.begin() + 3, ListLine{13, "1:396/17"});
  for (const std::string& sent : {newList, EncodeList(withOwnAka)}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.path) + " op " + std::to_string(c.op) + " skip " +
                               std::to_string(c.skip) + (sent == newList ? "" : ", filed as a copy");
      TempDir dir;
      BuildStation(dir);
      dir.Write("filelists/0118C011.asf", oldList);
      dir.Write("netfiles/0118C011.asf", sent);
      FaultyRun f(dir);
      f.disk.FailOn(c.op, c.path, Code(DosCode::DiskFull), c.skip);
      EXPECT_THROW(TakeInFileLists(f.run), DosError) << what;
      // A failure once the list's unit is recorded leaves the rest to the
      // next run, which completes it first: its temporary files wait for it.
      if (dir.Exists("zandrlox.rpl")) {
        FaultyRun next(dir);
        CompleteInterruptedReply(next.run);
      }
      std::string filed = dir.Read("filelists/0118C011.asf");
      EXPECT_TRUE(filed == oldList || filed == newList) << what;
      EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"}) << what;
      if (!dir.Exists("netfiles/0118C011.asf")) {
        EXPECT_EQ(filed, newList) << what;
      } else {
        EXPECT_EQ(dir.Read("netfiles/0118C011.asf"), sent) << what;
      }
      if (dir.Exists("zandrlox.aka")) {
        EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n") << what;
      }
      for (const std::string& name : dir.List("netmail")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << what;
    }
  }
}

// Where the list can be moved in one step, a failed move leaves the old
// list filed and the new one waiting, and a move that succeeds leaves no
// temporary file behind.
TEST(TakeInFileLists, MovedListReplacesTheOldOneInOneStep) {
  const std::string oldList = GoodList("1:396/17") + "\x06Old\r\n";
  const std::string newList = WarnedList("1:396/17");
  // The empty string stands for the run without a failure. The other two make a rename that
  // involves that directory fail.
  for (const char* failing : {"", "filelists", "netfiles"}) {
    TempDir dir;
    BuildStation(dir);
    dir.Write("filelists/0118C011.asf", oldList);
    dir.Write("netfiles/0118C011.asf", newList);
    FaultyRun f(dir);
    // This lets a rename carry the list from one directory to the other, so the copying route of
    // the test above is not taken.
    f.disk.AllowMoves();
    if (*failing) {
      f.disk.FailOn(FaultyDisk::kRename, failing, Code(DosCode::AccessDenied));
      EXPECT_THROW(TakeInFileLists(f.run), DosError) << failing;
      EXPECT_EQ(dir.Read("filelists/0118C011.asf"), oldList) << failing;
      EXPECT_EQ(dir.Read("netfiles/0118C011.asf"), newList) << failing;
    } else {
      TakeInFileLists(f.run);
      EXPECT_EQ(dir.Read("filelists/0118C011.asf"), newList);
      EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{});
    }
    EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"}) << failing;
  }
}

TEST(TakeInFileLists, FailedRenameToBadKeepsBothFiles) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("netfiles/0118C011.bad", "older bad list");
  dir.Write("netfiles/0118C011.asf", BadList("1:396/17"));
  FaultyRun f(dir);
  // The older .bad file must survive a failed rename, so it cannot be deleted beforehand to make
  // room: that would lose it if the next step failed.
  f.disk.FailOn(FaultyDisk::kRename, ".bad", Code(DosCode::AccessDenied));
  EXPECT_THROW(TakeInFileLists(f.run), DosError);
  EXPECT_EQ(dir.Read("netfiles/0118C011.bad"), "older bad list");
  EXPECT_EQ(dir.Read("netfiles/0118C011.asf"), BadList("1:396/17"));
}

// The station every whole run below works on: a good, a warned and a bad
// list waiting, and an AKA of the good node already claimed by another node,
// who keeps it.
void WriteIntakeStation(const TempDir& dir) {
  BuildStation(dir, {"LOG\r\n"});
  // The good list takes 2:250/5 away from 1:100/1, whose claim to 1:100/2 is not disputed and has
  // to remain.
  dir.Write("zandrlox.aka", "1:100/1 2:250/5\r\n1:100/1 1:100/2\r\n");
  dir.Write("netfiles/0118C011.asf", GoodList("1:396/17"));
  auto warned = GoodLines("1:396/18");
  warned.erase(warned.begin() + 3, warned.begin() + 5);  // no AKAs
  warned[0].Value = "a";
  dir.Write("netfiles/0118C012.asf", EncodeList(warned));
  // The added CR LF opens one more line: CR is read as its code, 13, and LF as its value. That is
  // why "\n" stands where a file name belongs in the messages expected below.
  dir.Write("netfiles/0118C013.asf", EncodeList(test::SampleList("1:396/19")) + "\r\n");
}

// Checks what a whole run left on the station.
void CheckIntakeStation(const TempDir& dir, bool fixedClock) {
  EXPECT_EQ(dir.List("netfiles"), std::vector<std::string>{"0118C013.bad"});
  EXPECT_EQ(dir.List("filelists"), (std::vector<std::string>{"0118C011.asf", "0118C012.asf"}));
  auto filed = GoodLines("1:396/17");
  filed.erase(filed.begin() + 3);  // 2:250/5 stays 1:100/1's
  EXPECT_EQ(dir.Read("filelists/0118C011.asf"), EncodeList(filed));
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:100/1 2:250/5\r\n1:100/1 1:100/2\r\n1:396/17 2:250/6\r\n");

  std::vector<StoredMessage> responses;
  for (const std::string& name : dir.List("netmail")) {
    StoredMessage m = LoadMessage(dir, "netmail/" + name);
    if (m.Subject() == "File List Response.") responses.push_back(m);
  }
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(BodyLines(responses[0].Text),
            ResponseBody("1:396/17", "1:396/1", {"AKA 2:250/5 is already an AKA of 1:100/1; not taken."}, kUsable));
  responses.erase(responses.begin());
  EXPECT_EQ(responses[0].Header.DestNode, 18);
  EXPECT_EQ(BodyLines(responses[0].Text),
            ResponseBody("1:396/18", "1:396/1", {"Bad operating system code in line 1."}, kUsable));
  EXPECT_EQ(responses[1].Header.DestNode, 19);
  EXPECT_EQ(BodyLines(responses[1].Text),
            ResponseBody("1:396/19", "1:396/1",
                         {"Bad control code in line 13.", "Bad control code in line 14.",
                          "Bad file length for ? in line 14.", "Bad control code in line 15.",
                          "Bad file date for ? in line 15.", "Bad control code in line 16."},
                         kUnusable));
  if (fixedClock) {
    EXPECT_EQ(responses[0].Header.Date, DateField({2026, 12, 22, 10, 30, 0}));
  }

  std::vector<std::string> log = LogTexts(dir.Read("zandrlox.log"));
  const std::vector<std::string> intake{
      "Adding 2:250/6 as AKA for 1:396/17.",
      "Refused 2:250/5 as AKA for 1:396/17: it is already an AKA of 1:100/1.",
      "Moved 0118C011.asf from 1:396/17.",       "Warned 1:396/17 of errors in file list.",
      "Moved 0118C012.asf from 1:396/18.",
      "Warned 1:396/18 of errors in file list.", "Warned 1:396/19 of errors in file list.",
      "Renamed file list to bad filelist."};
  EXPECT_NE(std::search(log.begin(), log.end(), intake.begin(), intake.end()), log.end())
      << dir.Read("zandrlox.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Successful completion.");
}

// The console lines of a run, in order, contain these ones in this order.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // Each search starts from the previous match, so other lines may stand in between, but a wanted
  // line found only earlier counts as missing.
  auto at = lines.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, lines.end(), w);
    ASSERT_NE(at, lines.end()) << "missing or out of order: " << w;
  }
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines = BodyLines(text);
  // Text that ends in a line end splits into one last empty piece, which is dropped; empty lines
  // further up are kept.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(WholeRun, TakesInListsInProcess) {
  TempDir dir;
  WriteIntakeStation(dir);
  RealDisk disk(dir.Path());
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  // The exit code speaks of requests alone: lists were taken in, but with no netmail waiting the
  // result is still NoInboundNetmail.
  EXPECT_EQ(ProgramMain({}, disk, clock, console), Code(ExitCode::NoInboundNetmail));
  CheckIntakeStation(dir, true);
  std::vector<std::string> lines = SplitCrLf(console.str());
  ExpectInOrder(lines, {"Moved 0118C011.asf", "Moved 0118C012.asf", "No inbound netmail.",
                        "Exiting with errorlevel 0"});
  // ExpectInOrder tolerates extra lines, so the count is what rules out a third moved list.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Moved", 0) == 0; }),
            2);
}

TEST(WholeRun, TakesInListsAsAProgram) {
  TempDir dir;
  WriteIntakeStation(dir);
  // The program works on its current directory, hence the cd; the && keeps it from starting
  // elsewhere if that fails. Both output streams go to a file inside the station, which is read
  // and then removed before the station is checked.
  std::string command = "cd '" + dir.Path() + "' && '" + ZLX_BINARY + "' > console.out 2>&1";
  int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only after
  // a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), Code(ExitCode::NoInboundNetmail));
  std::string out = dir.Read("console.out");
  RealDisk(dir.Path()).Remove("console.out");
  CheckIntakeStation(dir, false);
  ExpectInOrder(SplitCrLf(out), {"Moved 0118C011.asf", "Moved 0118C012.asf", "No inbound netmail.",
                                 "Exiting with errorlevel 0"});
}

// A list that arrives is filed, its AKAs recorded and its sender answered
// before the requests of the same run are served, so they find it.
TEST(WholeRun, AListTakenInIsServedInTheSameRun) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("netfiles/0118C011.asf", WarnedList("1:396/17"));
  test::TestMessage request;
  // Neither query can be answered from the station as built by hand: the file and the AKA are both
  // known through the waiting list, so the intake has to come first.
  request.Lines = {"PROG pkz204g.exe", "LISTAKA 2:250/5"};
  dir.Write("netmail/1.msg", request.Encode());
  RealDisk disk(dir.Path());
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  EXPECT_EQ(ProgramMain({}, disk, clock, console), Code(ExitCode::RequestsServed));
  EXPECT_TRUE(dir.List("netfiles").empty());
  EXPECT_EQ(dir.List("filelists"), std::vector<std::string>{"0118C011.asf"});
  // The response takes the first number after the request, the reply the next.
  EXPECT_EQ(dir.List("netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_EQ(LoadMessage(dir, "netmail/2.msg").Subject(), "File List Response.");
  StoredMessage reply = LoadMessage(dir, "netmail/3.msg");
  EXPECT_EQ(reply.Subject(), "Inquiry results.");
  // The faulty date 251399 is served as it stands, as 25/13/99, because a warned list is fully in
  // service. The search result shows the name as "Test BBS", the AKA list as "Test_BBS", and the
  // AKAs follow the order of zandrlox.aka.
  EXPECT_EQ(BodyLines(reply.Text),
            (std::vector<std::string>{
                "\x01INTL 1:100/5 1:396/1", "\x01PID: ZLOX 1.10",
                ">>> Search result for: PROG PKZ204G.EXE", "", "*** Test BBS, 1:396/17, 555-123-4567", "",
                "-+- File Section: Utilities", "PKZ204G.EXE                   25/13/99    202574",
                "     PKZIP archiver", "", "",
                // Found through the AKA the list has just recorded.
                ">>> AKA list for: 2:250/5", "", "Test_BBS", "Primary Address: 1:396/17", "AKAs: 2:250/6, 2:250/5.",
                "", "", "--- Zanderlox V1.10  ", std::string(" * Origin: Test Archive Server (1:396/1)") + '\0'}));
}

}  // namespace
}  // namespace zlx
