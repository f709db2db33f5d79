// Whole-station runs: every directory here is a station before a run and the
// story of what the run did (console, exit code, files written, moved, removed).
// The driver builds the station in a scratch directory, fixes the clock and
// the file dates, runs the program in-process and compares decoded results.
// Set ZLX_UPDATE_STATIONS=1 to write the expected files from the actual run.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/dates.h"
#include "core/posix_disk.h"
#include "server.h"
#include "support/fixed_clock.h"
#include "support/station.h"
#include "tools/msgtext.h"

namespace fs = std::filesystem;

namespace zlx::test {
namespace {

// Each directory with a scenario.txt becomes one parameterised test that reduces a run to two
// texts: a console story ending in the exit code, and a list of file changes. ReadScenario and
// BuildStation set up the scratch station, and TakeSnapshot reads it just before and just after
// ProgramMain. Changes compares the two snapshots by bytes and shows new and altered files in
// decoded form, so a mismatch reads as text. In update mode the two texts are written as the
// expected files instead of being compared. The last tests check the helpers on small inputs of
// their own.
const fs::path kStations = fs::path(ZLX_SOURCE_DIR) / "tests" / "stations";

// A file that cannot be opened gives an empty string, the same as an empty file, so callers to
// whom the difference matters check fs::exists first.
std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The size test comes first because s.size() - tail.size() is unsigned and would wrap round for a
// string shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What scenario.txt says: the run's clock, its command line and file dates.
struct Scenario {
  DosDateTime Now{2026, 12, 22, 10, 30, 0};
  std::vector<std::string> Args;
  // Dates stay as text until the whole scenario is read, since a relative one depends on Now and
  // the now line may come after it.
  std::vector<std::pair<std::string, std::string>> Dates;  // path, date text
};

// A leading sign means days from now, keeping now's hour and minute with the seconds at zero.
// Anything else must be a full date, with a full time or none: "2025-12-31 08:15" fills five
// fields and is refused, and empty text fills none and is refused too.
bool ParseDate(const std::string& text, const DosDateTime& now, DosDateTime& date) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    date = AddDays(now, std::atoi(text.c_str()));
    date.Hour = now.Hour;
    date.Minute = now.Minute;
    date.Second = 0;
    return true;
  }
  // Clearing first gives a date without a time midnight, not the time the caller's variable held
  // before.
  date = DosDateTime{};
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &date.Year, &date.Month, &date.Day, &date.Hour,
                      &date.Minute, &date.Second);
  return n == 3 || n == 6;
}

Scenario ReadScenario(const fs::path& dir) {
  Scenario s;
  std::istringstream in(ReadHost(dir / "scenario.txt"));
  for (std::string line; std::getline(in, line);) {
    // A scenario saved with DOS line ends would otherwise carry the '\r' into the last argument or
    // date.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::string rest;
    std::getline(words, rest);
    // getline leaves the blank after the key in rest. If rest is all blanks, the search gives npos
    // and the erase empties it.
    rest.erase(0, rest.find_first_not_of(' '));
    if (key == "now") {
      EXPECT_TRUE(ParseDate(rest, s.Now, s.Now)) << "bad now line: " << line;
    } else if (key == "args") {
      std::istringstream a(rest);
      for (std::string arg; a >> arg;) s.Args.push_back(arg);
    } else if (key == "date") {
      // The path ends at the first blank, so it cannot contain one itself; the remainder is kept
      // whole because a date and its time are separated by a blank. A line without a date stores
      // empty text, which ParseDate later refuses with the path in the message.
      std::string path = rest.substr(0, rest.find(' '));
      std::string when = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
      s.Dates.emplace_back(path, when);
    } else {
      // The failure is not fatal, so one run reports every unknown line.
      ADD_FAILURE() << dir << "/scenario.txt: unknown line " << line;
    }
  }
  return s;
}

// Lays out the station from its input tree. Readable sources become the
// files a station really holds: X.msg.txt a stored message, X.asf.txt and
// X.bad.txt file lists, text files get DOS line ends (X.lf keeps its bytes),
// and a .keep file only makes its directory exist.
void BuildStation(const fs::path& source, const TempDir& root) {
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) {
      // Directories are made in their own right, so one that holds nothing but .keep still exists
      // in the station.
      if (entry.is_directory()) root.MakeDir(fs::relative(entry.path(), source).string());
      continue;
    }
    std::string rel = fs::relative(entry.path(), source).generic_string();
    std::string bytes = ReadHost(entry.path());
    if (entry.path().filename() == ".keep") continue;
    // The double suffixes must be tested before the general case, which would store these sources
    // as plain text. Dropping four characters turns netmail/2.msg.txt into netmail/2.msg.
    if (EndsWith(rel, ".msg.txt")) {
      tools::Composed m;
      auto error = tools::ParseMessageText(bytes, m);
      ASSERT_FALSE(error) << rel << ": " << *error;
      root.Write(rel.substr(0, rel.size() - 4), tools::ComposeMessage(m));
    } else if (EndsWith(rel, ".asf.txt") || EndsWith(rel, ".bad.txt")) {
      std::string list;
      auto error = tools::EncodeListText(bytes, list);
      ASSERT_FALSE(error) << rel << ": " << *error;
      root.Write(rel.substr(0, rel.size() - 4), list);
    } else if (EndsWith(rel, ".lf")) {
      root.Write(rel.substr(0, rel.size() - 3), bytes);
    } else {
      // One '\r' anywhere marks the file as having DOS line ends already, and it is copied
      // unchanged; converting it would double them. Otherwise "a\nb\n" becomes "a\r\nb\r\n".
      if (bytes.find('\r') == std::string::npos) {
        std::string dos;
        for (char c : bytes) {
          if (c == '\n') dos += '\r';
          dos += c;
        }
        bytes = dos;
      }
      root.Write(rel, bytes);
    }
  }
}

using Snapshot = std::map<std::string, std::string>;  // path -> bytes

// Only regular files are recorded, so an empty directory made or removed by the run does not show
// up as a change.
Snapshot TakeSnapshot(const std::string& root) {
  Snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) s[fs::relative(entry.path(), root).generic_string()] = ReadHost(entry.path());
  return s;
}

// Paths in the order a person expects: digit runs compared as numbers, so
// netmail/9.msg comes before netmail/10.msg.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t i2 = i, j2 = j;
      while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) ++i2;
      while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) ++j2;
      // For netmail/9.msg and netmail/10.msg the runs start at index 8 and give 9 and 10, so the
      // first sorts earlier, though '9' is greater than '1' as a character. Equal values move both
      // indexes past their runs, which may differ in length through leading zeros.
      long x = std::stol(a.substr(i, i2 - i)), y = std::stol(b.substr(j, j2 - j));
      if (x != y) return x < y;
      i = i2;
      j = j2;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // One string is used up here, so the one with less left sorts first: "a" comes before "ab".
  return a.size() - i < b.size() - j;
}

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file's content as the expected results show it.
std::string Decoded(const std::string& path, const std::string& bytes) {
  // The suffix is matched in lower case so that a name in capitals, such as 2.MSG, is decoded the
  // same way.
  std::string lower = Lowered(path);
  if (EndsWith(lower, ".msg")) {
    auto shown = tools::RenderMessage(bytes, {.Raw = true, .MaskDate = true, .MarkTrailingBlanks = true});
    if (shown) return *shown;
    return "(" + std::to_string(bytes.size()) + " bytes, shorter than a message header)\n";
  }
  if (EndsWith(lower, ".asf") || EndsWith(lower, ".bad")) return tools::RenderList(bytes);
  if (bytes.empty()) return "(empty)\n";
  return tools::RenderTextFile(bytes);
}

// The indent sets file content apart from the "new" and "changed" lines. Empty lines get no
// blanks, and a last line without a line end gains one.
std::string Indented(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out += line.empty() ? "\n" : "    " + line + "\n";
  return out;
}

// The second loop adds only paths missing from before, so each path is listed once. Files with
// equal bytes match no branch and print nothing, and a renamed file appears as one removed and one
// new.
std::string Changes(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> paths;
  for (const auto& [p, _] : before) paths.push_back(p);
  for (const auto& [p, _] : after)
    if (!before.count(p)) paths.push_back(p);
  std::sort(paths.begin(), paths.end(), NaturalLess);
  std::string out;
  for (const std::string& p : paths) {
    auto b = before.find(p);
    auto a = after.find(p);
    if (a == after.end()) out += "removed " + p + "\n";
    else if (b == before.end()) out += "new " + p + "\n" + Indented(Decoded(p, a->second));
    else if (a->second != b->second) out += "changed " + p + "\n" + Indented(Decoded(p, a->second));
  }
  return out.empty() ? "(no file changed)\n" : out;
}

std::string ConsoleStory(const std::string& console, int exitCode) {
  std::string out = tools::RenderTextFile(console);
  return out + "exit code " + std::to_string(exitCode) + "\n";
}

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kStations))
    if (entry.is_directory() && fs::exists(entry.path() / "scenario.txt"))
      names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting keeps the test order the same on every
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

bool Updating() {
  const char* v = std::getenv("ZLX_UPDATE_STATIONS");
  return v != nullptr && std::string(v) == "1";
}

class StationTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StationTest, RunMatchesTheStory) {
  const fs::path dir = kStations / GetParam();
  const bool pending = fs::exists(dir / "pending");
  // A pending scenario is skipped in a normal run but still runs in update mode, which is how its
  // first expected files get written.
  if (pending && !Updating())
    GTEST_SKIP() << GetParam() << " is pending: " << ReadHost(dir / "pending");

  Scenario scenario = ReadScenario(dir);
  TempDir root;
  // An ASSERT inside BuildStation leaves only that function; this wrapper also stops the test, so
  // the program never runs on a half-built station.
  ASSERT_NO_FATAL_FAILURE(BuildStation(dir / "station", root));
  RealDisk disk(root.Path());
  // The files were just written and carry the host's time, so all are first set to the scenario's
  // clock. The date lines must come after this loop, or it would overwrite them.
  for (const auto& [path, _] : TakeSnapshot(root.Path())) disk.SetStamp(path, scenario.Now);
  for (const auto& [path, when] : scenario.Dates) {
    DosDateTime date;
    ASSERT_TRUE(ParseDate(when, scenario.Now, date)) << "bad date for " << path << ": " << when;
    ASSERT_TRUE(root.Exists(path)) << "date line names a file the station lacks: " << path;
    disk.SetStamp(path, date);
  }

  Snapshot before = TakeSnapshot(root.Path());
  FixedClock clock(scenario.Now);
  std::ostringstream console;
  int exitCode = ProgramMain(scenario.Args, disk, clock, console);
  Snapshot after = TakeSnapshot(root.Path());

  const std::string consoleStory = ConsoleStory(console.str(), exitCode);
  const std::string changes = Changes(before, after);
  if (Updating()) {
    WriteHost(dir / "expected" / "console.txt", consoleStory);
    WriteHost(dir / "expected" / "changes.txt", changes);
    std::cout << "[ updated  ] " << (dir / "expected").string()
              << (pending ? " (still pending: review it, then remove the pending file)" : "") << "\n";
    return;
  }
  ASSERT_TRUE(fs::exists(dir / "expected" / "console.txt"))
      << GetParam() << " has no expected results; run with ZLX_UPDATE_STATIONS=1 and review them";
  EXPECT_EQ(ReadHost(dir / "expected" / "console.txt"), consoleStory) << "console of " << GetParam();
  EXPECT_EQ(ReadHost(dir / "expected" / "changes.txt"), changes) << "files changed by " << GetParam();
}

// GoogleTest accepts only letters, digits and underscores here and requires unique names, so two
// directories must not differ in punctuation alone: a-b and a_b would both become a_b.
std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stations, StationTest, ::testing::ValuesIn(ScenarioNames()), ParamName);

// The driver's own rules, which every scenario relies on.
TEST(StationDriverTest, PathsSortWithNumbersInOrder) {
  std::vector<std::string> paths = {"netmail/10.msg", "netmail/9.msg", "b", "netmail/100.msg", "a"};
  std::sort(paths.begin(), paths.end(), NaturalLess);
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "b", "netmail/9.msg", "netmail/10.msg", "netmail/100.msg"}));
}

TEST(StationDriverTest, ChangesNameEveryNewChangedAndRemovedFile) {
  Snapshot before = {{"keep.txt", "same\r\n"}, {"gone.txt", "x\r\n"}, {"edit.txt", "old\r\n"}};
  Snapshot after = {{"keep.txt", "same\r\n"}, {"edit.txt", "new\r\n"}, {"made.txt", "hi\r\n"}};
  EXPECT_EQ(Changes(before, after),
            "changed edit.txt\n    | new\nremoved gone.txt\nnew made.txt\n    | hi\n");
  EXPECT_EQ(Changes(before, before), "(no file changed)\n");
}

TEST(StationDriverTest, RelativeDatesCountBackFromTheRunsClock) {
  DosDateTime now{2026, 3, 1, 10, 30, 0}, date;
  ASSERT_TRUE(ParseDate("-1", now, date));
  EXPECT_EQ(date, (DosDateTime{2026, 2, 28, 10, 30, 0}));
  // The variable still holds 10:30 from the relative date, so the midnight expected next also
  // proves that ParseDate clears it.
  ASSERT_TRUE(ParseDate("2025-12-31", now, date));
  EXPECT_EQ(date, (DosDateTime{2025, 12, 31, 0, 0, 0}));
  EXPECT_FALSE(ParseDate("yesterday", now, date));
}

TEST(StationDriverTest, TextSourcesBecomeDosFilesAndEncodedMessages) {
  TempDir source, root;
  source.Write("zandrlox.cfg", "NODE 1:396/1\nLOG\n");
  source.Write("keep-bytes.txt.lf", "a\nb\n");
  source.Write("netmail/.keep", "");
  source.Write("netmail/2.msg.txt",
               "From: Joe\nFrom-Address: 1:100/5\nTo-Address: 1:396/1\nSubject: hi\n\nHELP\n");
  source.Write("netfiles/0118C011.asf.txt", "01 A\n13 1:396/2\nraw \\x1A\n");
  BuildStation(source.Path(), root);
  EXPECT_EQ(root.Read("zandrlox.cfg"), "NODE 1:396/1\r\nLOG\r\n");
  EXPECT_EQ(root.Read("keep-bytes.txt"), "a\nb\n");
  EXPECT_FALSE(root.Exists("netmail/.keep"));
  EXPECT_EQ(root.List("netmail"), std::vector<std::string>{"2.msg"});
  StoredMessage m = LoadMessage(root, "netmail/2.msg");
  EXPECT_EQ(m.From(), "Joe");
  EXPECT_EQ(m.Header.OrigNet, 100);
  EXPECT_EQ(m.Text, "\x01INTL 1:396/1 1:100/5\rHELP\r" + std::string(1, '\0'));
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the A would become part of it. The 01 and 13 lines become that byte, their text and a line
  // end, while the raw line adds its byte alone.
  EXPECT_EQ(root.Read("netfiles/0118C011.asf"), "\x01" "A\r\n\r1:396/2\r\n\x1A");
}

}  // namespace
}  // namespace zlx::test
