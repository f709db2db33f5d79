// zanderlox --check over small stations: it must agree with what a run does
// at start-up, report what a sysop needs to see, and change no file at all.
#include "check.h"

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "core/exit_code.h"
#include "server.h"
#include "support/station.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestMessage;
using Lines = std::vector<std::string>;

// The tests build small stations in temporary directories, damage or extend them, and compare what
// the check prints and returns with fixed expectations, or with a real run over the same station.
// GoodStation gives the common starting point, and RunEntry calls either entry point with a fixed
// clock and a captured console, returning an Outcome. Two tables drive the parameterised tests:
// one for whether a run starts, one for stations where it starts but the check must still fail.
// Where both are called, the check goes first, because a run may change the station. This date is
// the "today" for list ages and maintenance.
const DosDateTime kNow{2026, 12, 22, 10, 30, 0};

// The code starts at -1 so that an Outcome nobody filled in does not look like a success.
struct Outcome {
  int Code = -1;
  Lines Console;
  // Compares whole lines, so an expected text must match to the last character; a part of a line
  // is not enough.
  bool Has(const std::string& line) const {
    return std::find(Console.begin(), Console.end(), line) != Console.end();
  }
};

// Cuts at CR LF only: "a\r\n\r\nb\r\n" gives "a", "" and "b", with no empty line added for the
// final line end. A bare LF stays inside its line, so output with the wrong line end fails the
// exact comparison in Has.
Lines SplitCrLf(const std::string& text) {
  Lines lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    // A last line without CR LF is still kept; start then lands beyond the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Entry is CheckStation or ProgramMain, which are called with the same four arguments. A caller
// that wants failing operations passes its own disk as over, built on the same station directory;
// the RealDisk made here is then left unused.
template <typename Entry>
Outcome RunEntry(const TempDir& station, Entry entry, const Lines& args, Disk* over = nullptr) {
  RealDisk disk(station.Path());
  FixedClock clock(kNow);
  std::ostringstream console;
  Outcome o;
  // Both branches give a Disk by reference, so the chosen disk is used itself and not copied.
  o.Code = entry(args, over ? *over : disk, clock, console);
  o.Console = SplitCrLf(console.str());
  return o;
}

// Uses the real disk; tests that need a failing one call RunEntry directly.
Outcome Check(const TempDir& station, const Lines& args = {"--check"}) {
  return RunEntry(station, CheckStation, args);
}
// A full run without arguments. It may write to the station, so take whatever must be seen
// unchanged before calling it.
Outcome Serve(const TempDir& station) { return RunEntry(station, ProgramMain, {}); }

// Every file and directory below the station: its bytes and its modification time.
std::map<std::string, std::string> Snapshot(const TempDir& station) {
  // The map sorts by relative path, so two snapshots compare equal whatever order the directory
  // iterator returns entries in.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(station.Path())) {
    std::string rel = fs::relative(e.path(), station.Path()).string();
    // The time catches a file rewritten with the same bytes. A directory's own time can also show
    // that a file was created in it and removed again, which the remaining entries would not
    // reveal.
    auto stamp = std::to_string(e.last_write_time().time_since_epoch().count());
    tree[rel] = e.is_directory() ? "dir " + stamp : stamp + " " + station.Read(rel);
  }
  return tree;
}

// A station that a run would start on, with logging and backups on.
void GoodStation(const TempDir& s) {
  // The backup directory is named as well as switched on, because the check fails when BACKUP has
  // no directory; one of the start cases removes it to show this.
  test::BuildStation(s, test::StationSpec("LOG\r\nBACKUP\r\nBACKUPDIR backup\r\n"));
  // The month comes first, then the day: 20 December, two days before the fixed date. With this
  // value no maintenance is due, so tests of other things are not disturbed by it.
  s.Write("zandrlox.ctl", "12\r\n20\r\n");
}

// One way to alter a good station and what must follow. Name also becomes part of the test's name,
// so it must be unique in its table and use only letters, digits and underscores.
struct StartCase {
  const char* Name;
  std::function<void(const TempDir&)> Spoil;
  bool Starts;
  const char* Line;  // a console line of the check (and, for the run's own checks, of the run)
  bool RunSaysItToo;
};

// GoogleTest finds this through the argument's namespace and prints the case name in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.Name; }

class CheckStartTest : public ::testing::TestWithParam<StartCase> {};

// The check and a run over the same station agree on whether the run starts.
TEST_P(CheckStartTest, AgreesWithTheRun) {
  const StartCase& c = GetParam();
  TempDir station;
  GoodStation(station);
  c.Spoil(station);
  // The check must look before the run does, since a run can create the route file or rewrite the
  // control file and so remove the very condition under test.
  Outcome check = Check(station);
  EXPECT_EQ(check.Code, c.Starts ? 0 : 3);
  EXPECT_TRUE(check.Has(c.Line)) << ::testing::PrintToString(check.Console);
  // The closing line is tested as well as the code, so that the words and the errorlevel cannot
  // drift apart.
  EXPECT_TRUE(check.Has(c.Starts ? "Check passed: a run would start." : "Check failed: a run would stop at start-up with errorlevel 3."))
      << ::testing::PrintToString(check.Console);

  Outcome run = Serve(station);
  if (c.Starts) {
    EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run.Console);
  } else {
    // Only a nonzero code is asked for: a log that cannot be opened ends the run with a runtime
    // error, not with the errorlevel 3 of the start-up checks.
    EXPECT_NE(run.Code, 0);
  }
  // False means only that the run's output is not examined for the line, not that the run must
  // keep silent about it.
  if (c.RunSaysItToo) {
    EXPECT_TRUE(run.Has(c.Line)) << ::testing::PrintToString(run.Console);
  }
}

// Each case alters a fresh good station. Those that append to zandrlox.cfg need its last line to
// be ended, or the new keyword would join the line before it. Removing netmail or backup works
// only while that directory is empty, as fs::remove refuses a full one. A missing registry or
// route file and a bad control file do not prevent a start, so these cases expect true along with
// a line that mentions the condition.
const StartCase kStartCases[] = {
    {"complete", [](const TempDir&) {}, true, "Registry zandrlox.reg: 0 registered nodes", false},
    {"missing_help", [](const TempDir& s) { fs::remove(s / "zandrhlp.txt"); }, false,
     "Help file ZANDRHLP.TXT is missing.", true},
    {"missing_information", [](const TempDir& s) { fs::remove(s / "zandrreg.txt"); }, false,
     "Registration information file ZANDRREG.TXT is missing.", true},
    {"bad_registry_line", [](const TempDir& s) { s.Write("zandrlox.reg", "1:396/7 HUB\r\n"); }, false,
     "Bad address in ZANDRLOX.REG - HUB", true},
    {"netmail_directory_missing", [](const TempDir& s) { fs::remove(s / "netmail"); }, false,
     "System Netmail Path undefined.", true},
    {"no_configuration", [](const TempDir& s) { fs::remove(s / "zandrlox.cfg"); }, false,
     "Could not open zandrlox.cfg", true},
    {"backup_without_directory", [](const TempDir& s) { fs::remove(s / "backup"); }, false,
     "Message backup directory undefined.", true},
    // A log the run cannot open ends it with a runtime error right after the checks.
    {"log_is_a_directory", [](const TempDir& s) { s.MakeDir("zandrlox.log"); }, false,
     "Log file zandrlox.log cannot be opened: a run would end with Runtime error 5.", false},
    {"registry_missing", [](const TempDir& s) { fs::remove(s / "zandrlox.reg"); }, true,
     "Registry zandrlox.reg: missing", false},
    {"route_file_missing", [](const TempDir& s) { fs::remove(s / "zandrlox.rte"); }, true,
     "Route file zandrlox.rte: missing, a run creates it with NORM ALL", false},
    {"route_line_without_command", [](const TempDir& s) { s.Write("zandrlox.rte", "FOO 1:396/5\r\nNORM ALL\r\n"); },
     true, "Bad command in route file - FOO.", false},
    {"bad_control_file", [](const TempDir& s) { s.Write("zandrlox.ctl", "December\r\n"); }, true,
     "Bad control file zandrlox.ctl - it is written anew.", true},
    // The sysop's own addresses, read strictly: each of these once ran with
    // "Check passed" under an address nobody wrote.
    {"node_with_a_letter",
     [](const TempDir& s) { s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "NODE 2:5020/99x\r\n"); }, false,
     "Bad NODE or AKA line in zandrlox.cfg: the server does not start.", true},
    {"aka_beyond_a_header",
     [](const TempDir& s) { s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "AKA 2:5020/70000\r\n"); }, false,
     "Bad AKA Address - \"2:5020/70000\".", true},
    {"registry_point", [](const TempDir& s) { s.Write("zandrlox.reg", "1:396/7.1 1:396/7.1\r\n"); }, false,
     "ZANDRLOX.REG line 1: \"1:396/7.1 1:396/7.1\" - it is a point, not a node.", true},
    {"aka_file_negative", [](const TempDir& s) { s.Write("zandrlox.aka", "1:396/7 2:-1/7\r\n"); }, false,
     "ZANDRLOX.AKA line 1: \"1:396/7 2:-1/7\" - its net number is negative.", true},
    {"route_pattern_typo", [](const TempDir& s) { s.Write("zandrlox.rte", "HOLD 396/5o\r\nNORM ALL\r\n"); }, false,
     "Bad address pattern in ZANDRLOX.RTE - 396/5o", true},
};

// Names each test after its case, so a failure shows "bad_registry_line" and not an index.
INSTANTIATE_TEST_SUITE_P(Stations, CheckStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nothing a run would create, rewrite, move or delete is touched by the check:
// a station with every data file missing, lists waiting and requests waiting.
TEST(CheckTest, ChangesNoFile) {
  TempDir station;
  GoodStation(station);
  // These are files a run would create or write anew, so a check that shared the run's writing
  // steps would show up in the snapshot.
  for (const char* f : {"zandrlox.reg", "zandrlox.rte", "zandrlox.ctl"}) fs::remove(station / f);
  // In the list name, net 396 appears as hexadecimal 18C and node 5 as the final 005. This list
  // waits in netfiles, while the next one is already among the served lists.
  station.Write("netfiles/0118C005.asf", test::EncodeList(test::SampleList("1:396/5")));
  station.Write("filelists/0118C007.asf", test::EncodeList(test::SampleList("1:396/7")));
  TestMessage request;
  request.Lines = {"PROG ZIP", "REGISTER"};
  station.Write("netmail/1.msg", request.Encode());
  // Must come after the last write of the set-up and before the check, or the set-up itself would
  // count as a change.
  const auto before = Snapshot(station);

  Outcome o = Check(station);
  EXPECT_EQ(o.Code, 0) << ::testing::PrintToString(o.Console);
  EXPECT_EQ(Snapshot(station), before);
  // Logging is on in a good station, so a log file here would mean that the check had opened it
  // for writing as a run does.
  EXPECT_FALSE(station.Exists("zandrlox.log"));
}

TEST(CheckTest, ReportsTheStation) {
  TempDir station;
  GoodStation(station);
  // The keywords are added to the configuration already there, so the lines expected below mix
  // values from the good station with these.
  station.Write("zandrlox.cfg", station.Read("zandrlox.cfg") +
                                    "AKA 2:250/1\r\nAKA 3:633/1\r\nALIAS FILEFINDER\r\nMAILER FRONTDOOR\r\n");
  station.Write("zandrlox.reg", "1:396/7 1:396/7\r\n1:396/9 1:396/0\r\n");
  station.Write("filelists/0118C007.asf", test::EncodeList(test::SampleList("1:396/7")));
  // From 7 November to 22 December is 23 days to the end of November and 22 more, which gives the
  // 45 days expected below.
  station.SetDate("filelists/0118C007.asf", {2026, 11, 7, 12, 0, 0});
  station.Write("netfiles/0118C005.asf", test::EncodeList(test::SampleList("1:396/5")));
  TestMessage mine, other;
  mine.Lines = {"HELP"};
  // Addressed to someone else, this message counts among the 2 messages but not as a request; only
  // 8.msg, which keeps the default addressee, is reported as one.
  other.To = "Sysop";
  station.Write("netmail/3.msg", other.Encode());
  station.Write("netmail/8.msg", mine.Encode());

  // Uses the joined form of -c with the usual file name, so the result must be the same as without
  // it.
  Outcome o = Check(station, {"--check", "-czandrlox.cfg"});
  EXPECT_EQ(o.Code, 0);
  // Each line must appear somewhere in the output; their order is not tested. The line is added to
  // the failure message because the loop would otherwise not show which one was absent.
  for (const char* line : {
           "Address: 1:396/1",
           "AKAs: 2:250/1, 3:633/1",
           "Aliases: FILEFINDER",
           "Mailer: FRONTDOOR (file requests go out as netmail)",
           "Netmail directory: netmail",
           "Backup directory: backup",
           "Log: zandrlox.log",
           "Origin: Test Archive Server",
           "Kill when sent: on",
           "Most messages in one reply (MAXREPLY): 50",
           "Telephone numbers in file lists (PHONEFORMAT): ###-###-####",
           "Flushing: on (what a run has done survives a power cut)",
           "Registry zandrlox.reg: 2 registered nodes",
           "Route file zandrlox.rte: 1 rule",
           "Control file zandrlox.ctl: last maintenance on 20/12 (day/month); a run today does no maintenance",
           "File lists on hand: 1",
           "  1:396/7  0118C007.asf  2026-11-07, 45 days old",
           "New file lists waiting: 1 (0118C005.asf)",
           "Netmail: 2 messages, 1 request for the server (8.msg)",
       })
    EXPECT_TRUE(o.Has(line)) << line << "\n" << ::testing::PrintToString(o.Console);
}

// A setting changed from its default shows so; a mistyped one shows as the default.
TEST(CheckTest, ReportsEachSettingAsItIsInForce) {
  // Lines is added to the configuration and Says is the report expected. The mistyped NOKILSEND
  // leaves killing on. The ZONE lines are given as 2 then 1 and must be reported in order of
  // number.
  struct Case {
    const char* Lines;
    const char* Says;
  } cases[] = {
      {"NOKILLSEND\r\n", "Kill when sent: off (NOKILLSEND)"},
      {"NOKILSEND\r\n", "Kill when sent: on"},
      {"NOFLUSH\r\n", "Flushing: off (NOFLUSH: a power cut may lose or repeat what a run did)"},
      {"MAXREPLY 0\r\n", "Most messages in one reply (MAXREPLY): no limit"},
      {"MAXREPLY 7\r\n", "Most messages in one reply (MAXREPLY): 7"},
      {"PHONEFORMAT #-###-###-####\r\n", "Telephone numbers in file lists (PHONEFORMAT): #-###-###-####"},
      {"NOFORCEPHONE\r\n", "Telephone numbers in file lists: digits and \"-\" (NOFORCEPHONE)"},
      {"ORIGIN Harbour Lights, Duluth\r\n", "Origin: Harbour Lights, Duluth"},
      {"ZONE 2 Europe\r\nZONE 1 North America\r\n", "Zones: 1 North America, 2 Europe"},
  };
  for (const Case& c : cases) {
    // A new station for each case keeps one setting from carrying over into the next.
    TempDir station;
    GoodStation(station);
    station.Write("zandrlox.cfg", station.Read("zandrlox.cfg") + c.Lines);
    Outcome o = Check(station);
    // The exit code is left out on purpose of this comparison, as the mistyped keyword makes the
    // check fail; the fault table below covers that.
    EXPECT_TRUE(o.Has(c.Says)) << c.Lines << ::testing::PrintToString(o.Console);
  }
}

// Files that end in .asf but are not named as lists are warned of, where
// they are and what becomes of them, and are not counted as lists.
TEST(CheckTest, WarnsOfFilesNotNamedAsLists) {
  TempDir station;
  GoodStation(station);
  const std::string list = test::EncodeList(test::SampleList("1:396/7"));
  // The one properly named list, which makes the count of lists on hand 1 and not 2.
  station.Write("filelists/0118C007.asf", list);
  station.Write("filelists/0118C007 second copy.asf", list);
  // The name is one digit short of the eight a list name has, so the count of waiting lists stays
  // 0 although a file ending in .asf is there.
  station.Write("netfiles/0118C05.asf", list);

  Outcome o = Check(station);
  // Warnings alone do not fail the check.
  EXPECT_EQ(o.Code, 0);
  for (const char* line : {
           "Warning: 0118C007 second copy.asf in filelists is not named as a file list (a node's list name "
           "and .asf); it is left out of the lists served.",
           "File lists on hand: 1",
           "Warning: 0118C05.asf in netfiles is not named as a file list (a node's list name and .asf); a "
           "run renames it to .bad.",
           "New file lists waiting: 0",
       })
    EXPECT_TRUE(o.Has(line)) << line << "\n" << ::testing::PrintToString(o.Console);
}

TEST(CheckTest, SaysWhatMaintenanceARunTodayWouldDo) {
  struct Case {
    const char* Control;  // "" for none
    const char* Says;
  };
  // With today at 22 December, any date in November brings the monthly file requests, and 11
  // December does not. The notices do not follow from elapsed days alone: 20 November is 32 days
  // back and brings none, while 11 December is only 11 days back and does. 3 November brings both.
  // Month 13 is no valid date and is treated like a missing file as far as the work goes.
  const Case cases[] = {
      {"", "missing; a run today does the file requests of the month"},
      {"13\r\n1\r\n", "no date of a last maintenance; a run today does the file requests of the month"},
      {"11\r\n20\r\n", "last maintenance on 20/11 (day/month); a run today does the file requests of the month"},
      {"12\r\n11\r\n", "last maintenance on 11/12 (day/month); a run today does the periodic notices"},
      {"11\r\n3\r\n",
       "last maintenance on 03/11 (day/month); a run today does the file requests of the month and the periodic "
       "notices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    TempDir station;
    GoodStation(station);
    // The good station already has a control file, so the case without one must remove it.
    if (*c.Control) station.Write("zandrlox.ctl", c.Control);
    else fs::remove(station / "zandrlox.ctl");
    Outcome o = Check(station);
    // The prefix is joined on because Has compares whole lines; Says alone would not match.
    EXPECT_TRUE(o.Has(std::string("Control file zandrlox.ctl: ") + c.Says)) << ::testing::PrintToString(o.Console);
  }
}

// Describes a fault by a change to the station, by a failing disk operation, or by the arguments.
// Line is expected anywhere in the output, while Fault is only the middle of the closing line,
// which the test completes.
struct FaultCase {
  const char* Name;
  std::function<void(const TempDir&)> Spoil;
  // A fault the root user of the tests cannot make by permissions: the disk
  // below the check fails this operation on this path.
  test::FaultyDisk::Op Op;
  const char* FailingPath;  // nullptr: no failing disk
  Lines Args;
  const char* Line;   // the check's line for the fault
  const char* Fault;  // its words in the closing line
};

// Serves the same purpose as the overload for StartCase; each table type needs its own.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

class CheckFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A run would start on each of these stations, yet not do what its files
// say; the check fails on each with its reason, and a run still starts.
TEST_P(CheckFaultTest, FailsWhereARunWouldNotDoWhatTheSysopWrote) {
  const FaultCase& c = GetParam();
  TempDir station;
  GoodStation(station);
  c.Spoil(station);
  RealDisk real(station.Path());
  // Wraps the real disk over the same station, so operations other than the chosen one still reach
  // the real files.
  test::FaultyDisk faulty(real);
  // Without a path nothing is set to fail, and the Op of such a case has no effect. AccessDenied
  // is the "DOS error 5" in the expected lines.
  if (c.FailingPath) faulty.FailOn(c.Op, c.FailingPath, Code(DosCode::AccessDenied));
  Outcome check = RunEntry(station, CheckStation, c.Args, &faulty);
  EXPECT_EQ(check.Code, 3);
  EXPECT_TRUE(check.Has(c.Line)) << ::testing::PrintToString(check.Console);
  // Stops here on empty output, since back() on an empty vector is undefined.
  ASSERT_FALSE(check.Console.empty());
  // The closing line must be the last one, and naming a single fault in full also shows that no
  // other fault was found.
  EXPECT_EQ(check.Console.back(), std::string("Check failed: a run would start, but ") + c.Fault + ".");
  // This run gets neither the failing disk nor the case's arguments, so it shows that the
  // station's own files do not prevent a start.
  EXPECT_EQ(Serve(station).Code, 0);
}

// The failing path must be spelt as the program passes it to the disk, with a backslash after the
// directory. The directory cases fail a probe of the name zandrchk in each directory; the text
// file cases fail the opening for reading, so the file exists and yet cannot be read. Cases with
// nullptr get their fault from the configuration or from the arguments alone.
const FaultCase kFaultCases[] = {
    {"unknown_keyword", [](const TempDir& s) { s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "NOKILSEND\r\n"); },
     test::FaultyDisk::kProbe, nullptr, {"--check"}, "Unknown keyword - \"NOKILSEND\".",
     "1 line of zandrlox.cfg set nothing (see above)"},
    {"refused_argument", [](const TempDir& s) { s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "MAXREPLY lots\r\n"); },
     test::FaultyDisk::kProbe, nullptr, {"--check"}, "Bad reply limit - \"lots\".",
     "1 line of zandrlox.cfg set nothing (see above)"},
    {"missing_motd", [](const TempDir& s) { s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "MOTD motd.txt\r\n"); },
     test::FaultyDisk::kProbe, nullptr, {"--check"}, "MOTD file motd.txt not found.",
     "1 line of zandrlox.cfg set nothing (see above)"},
    {"missing_dash_c_file", [](const TempDir&) {}, test::FaultyDisk::kProbe, nullptr, {"--check", "-c", "other.cfg"},
     "Error opening other.cfg as configuration file.", "the configuration file \"other.cfg\" does not exist"},
    {"help_unreadable", [](const TempDir&) {}, test::FaultyDisk::kOpenRead, "zandrhlp.txt", {"--check"},
     "zandrhlp.txt cannot be read (DOS error 5): a run would end with Runtime error 5 when a reply wants it.",
     "zandrhlp.txt cannot be read"},
    {"information_unreadable", [](const TempDir&) {}, test::FaultyDisk::kOpenRead, "zandrreg.txt", {"--check"},
     "zandrreg.txt cannot be read (DOS error 5): a run would end with Runtime error 5 when a reply wants it.",
     "zandrreg.txt cannot be read"},
    {"motd_unreadable",
     [](const TempDir& s) {
       // The file has to exist, or the case would give the "not found" line of missing_motd and
       // not the failed read it is meant for.
       s.Write("motd.txt", "Welcome.\r\n");
       s.Write("zandrlox.cfg", s.Read("zandrlox.cfg") + "MOTD motd.txt\r\n");
     },
     test::FaultyDisk::kOpenRead, "motd.txt", {"--check"},
     "motd.txt cannot be read (DOS error 5): a run would end with Runtime error 5 when a reply wants it.",
     "motd.txt cannot be read"},
    {"netmail_unwritable", [](const TempDir&) {}, test::FaultyDisk::kProbe, "netmail\\zandrchk", {"--check"},
     "No file can be created in netmail (DOS error 5): a run would fail there.",
     "no file can be created in netmail"},
    {"netfiles_unwritable", [](const TempDir&) {}, test::FaultyDisk::kProbe, "netfiles\\zandrchk", {"--check"},
     "No file can be created in netfiles (DOS error 5): a run would fail there.",
     "no file can be created in netfiles"},
    {"filelists_unwritable", [](const TempDir&) {}, test::FaultyDisk::kProbe, "filelists\\zandrchk", {"--check"},
     "No file can be created in filelists (DOS error 5): a run would fail there.",
     "no file can be created in filelists"},
    {"outbound_unwritable", [](const TempDir&) {}, test::FaultyDisk::kProbe, "outbound\\zandrchk", {"--check"},
     "No file can be created in outbound (DOS error 5): a run would fail there.",
     "no file can be created in outbound"},
    {"backup_unwritable", [](const TempDir&) {}, test::FaultyDisk::kProbe, "backup\\zandrchk", {"--check"},
     "No file can be created in backup (DOS error 5): a run would fail there.", "no file can be created in backup"},
};

// The prefix is the same as for the start cases, but the fixture differs, so the full test names
// do not clash.
INSTANTIATE_TEST_SUITE_P(Stations, CheckFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every fault found is named in the closing line, in the order found.
TEST(CheckTest, NamesEveryFaultInTheClosingLine) {
  TempDir station;
  GoodStation(station);
  // NETMAL and NOKILSEND are both unknown keywords. They are counted together as one fault, "2
  // lines", and not named one by one in the closing line.
  station.Write("zandrlox.cfg", station.Read("zandrlox.cfg") + "NETMAL netmail\r\nNOKILSEND\r\n");
  // The file named here does not exist, yet zandrlox.cfg is still read, which is why its two lines
  // are also reported. The missing file is found first and so is named first.
  Outcome o = Check(station, {"--check", "-cmissing.cfg"});
  EXPECT_EQ(o.Code, 3);
  EXPECT_EQ(o.Console.back(),
            "Check failed: a run would start, but the configuration file \"missing.cfg\" does not exist; 2 lines of "
            "zandrlox.cfg set nothing (see above).");
}

// Bare LF line ends reach the replies as they are: a warning, not a fault.
TEST(CheckTest, WarnsOfTextFilesWithBareLineFeeds) {
  // One bare LF is enough for the warning, even when another line ends properly. Text without any
  // line end has no bare LF and gets none.
  struct Case {
    const char* Help;
    bool Warned;
  } cases[] = {{"Send HELP.\r\nOr REGINFO.\r\n", false}, {"Send HELP.\nOr REGINFO.\n", true},
               {"Send HELP.\r\nOr REGINFO.\n", true},    {"One line, no end", false}};
  for (const Case& c : cases) {
    TempDir station;
    GoodStation(station);
    // Replaces the help file of the good station, so the warning can depend only on this text.
    station.Write("zandrhlp.txt", c.Help);
    Outcome o = Check(station);
    EXPECT_EQ(o.Code, 0) << c.Help;
    // Comparing with Warned tests both directions: the warning must be there when expected and
    // absent when not.
    EXPECT_EQ(o.Has("Warning: zandrhlp.txt has line ends without CR (bare LF); replies would carry them so. "
                    "Convert it to CR LF (unix2dos)."),
              c.Warned)
        << c.Help;
  }
}

// A start-up file that cannot be read ends a run with a runtime error, and
// the check with that line and errorlevel 3.
TEST(CheckTest, AFailedReadIsReportedAsTheRunWouldReportIt) {
  TempDir station;
  GoodStation(station);
  station.Write("zandrlox.reg", "1:396/7 1:396/7\r\n");
  RealDisk real(station.Path());
  test::FaultyDisk faulty(real);
  // The read is made to fail here, not the opening as in the fault table. ReadFault appears as
  // number 100 in the line expected below.
  faulty.FailOn(test::FaultyDisk::kRead, "zandrlox.reg", Code(DosCode::ReadFault));
  Outcome o = RunEntry(station, CheckStation, {"--check"}, &faulty);
  EXPECT_EQ(o.Code, 3);
  // Two lines are needed before indexing from the end; with fewer, size() - 2 would wrap round to
  // a huge index.
  ASSERT_GE(o.Console.size(), 2u);
  // The run's own error line comes directly before the closing line, so the reason is read just
  // above the verdict.
  EXPECT_EQ(o.Console[o.Console.size() - 2], "Runtime error 100 at zandrlox.reg");
  EXPECT_EQ(o.Console.back(), "Check failed: a run would stop.");
}

}  // namespace
}  // namespace zlx
