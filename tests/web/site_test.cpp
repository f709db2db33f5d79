// Writing the site over a small station: the index shows the nodes as
// LISTNODES does, the zones as ZONES counts them, list text stays text in
// the stated code page, catalogue.json is sound, and a new site replaces the
// old one whole, never touching files it did not write.
#include "web/site.h"

#include <gtest/gtest.h>

#ifdef ZLX_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "support/faulty_disk.h"
#include "filelists/catalogue.h"
#include "support/station.h"
#include "support/web_support.h"
#include "web/search_index.h"

namespace zlx::web {
namespace {

using test::EncodeList;
using test::ListLine;
using test::TempDir;
using test::TestRun;

constexpr const char* kHostile = "<script>document.title='INJECTED'</script> & more";

void PutList(const TempDir& station, const std::string& address, const std::vector<ListLine>& lines) {
  station.Write("filelists/" + MakeListName(ParseAddress(address)) + ".asf", EncodeList(lines));
}

// Three nodes: one in zone 1, one in zone 2 with an AKA in zone 1, one in a
// zone no ZONE line names; the last one's texts would be markup if not escaped.
void WriteNetwork(const TempDir& station) {
  test::BuildStation(station, test::StationSpec("ZONE 1 North America\r\nZONE 2 Europe\r\n"));
  PutList(station, "1:105/42", test::SampleList("1:105/42", "Rainy_City"));
  PutList(station, "2:280/100",
          {{1, "A"}, {2, "h"}, {3, "2:280/100"}, {13, "1:234/50"}, {4, "Euro_Files"}, {5, "555-123-4567"},
           {6, "Games"}, {7, "CHESS.ZIP"}, {8, "1234"}, {9, "930115"}, {10, "Chess for two"},
           {7, "GO.ZIP"}, {8, "99"}, {9, "930116"}, {10, "Go \x84 la carte"}});
  PutList(station, "3:633/7",
          {{1, "A"}, {2, "h"}, {3, "3:633/7"}, {4, "Odd<b>BBS"}, {5, "555-123-4567"},
           {6, "Tools & <i>things</i>"}, {7, "EVIL.ZIP"}, {8, "1"}, {9, "930101"}, {10, kHostile}});
  station.SetDate("filelists/02118064.asf", {2026, 11, 30, 12, 0, 0});
}

struct Station {
  TempDir dir;
  TestRun run{dir.Path()};
  Station() { WriteNetwork(dir); }
  SiteReport Write(CodePage page = CodePage::Cp437, bool keepNothing = false, const std::string& out = "site") {
    return WriteOn(run.run.disk, page, keepNothing, out);
  }
  SiteReport WriteOn(Disk& disk, CodePage page, bool keepNothing, const std::string& out) {
    zlx::Run on(disk, run.clock, run.console);
    ReadConfigFile(on.disk, on.console, on.config, on.zones);
    return WriteSite(on, {out, page, keepNothing});
  }
};

bool Holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The site's catalogue as its readers see it, inflated whole.
std::string Catalogue(const TempDir& dir, const std::string& site) {
  const std::optional<std::string> json = test::Gunzip(dir.Read(site + "/catalogue.json.gz"));
  EXPECT_TRUE(json.has_value()) << "catalogue.json.gz is no gzip file";
  return json.value_or("");
}

// The site is made beside its directory: a parent that may not be written
// is named as the reason, before anything is made.
TEST(SiteTest, AParentThatMayNotBeWrittenIsTheReasonGiven) {
  Station s;
  s.dir.MakeDir("site");
  test::FaultyDisk faulty(s.run.disk);
  faulty.FailOn(test::FaultyDisk::kProbe, "site.new", Code(DosCode::AccessDenied));
  try {
    s.WriteOn(faulty, CodePage::Cp437, false, "site");
    ADD_FAILURE() << "the site was written";
  } catch (const SiteRefused& e) {
    EXPECT_TRUE(Holds(e.what(), "Cannot write in .: the site is written beside site")) << e.what();
  }
  EXPECT_TRUE(s.dir.List("site").empty());
  EXPECT_FALSE(s.dir.Exists("site.new"));
}

TEST(SiteTest, WritesEveryPartAndNothingBeside) {
  Station s;
  SiteReport report = s.Write();
  EXPECT_EQ(report.Nodes, 3);
  EXPECT_EQ(report.Files, 4);
  // The pieces and trigram groups are named by their content: each name's
  // tag is that of its bytes, and search-index.js names them so.
  std::set<std::string> files = {".zanderlox-web", "catalogue.json.gz"};
  for (std::size_t g = 0; g < kGramGroups; ++g) files.insert(GramGroupName(g, "TAG"));
  for (const char* name : {"index.html", "node-0106902a.html", "node-0106902a-TAG.js", "node-02118064.html",
                           "node-02118064-TAG.js", "node-03279007.html", "node-03279007-TAG.js", "search-index.js",
                           "search.html", "search.js", "style.css"})
    files.insert(name);
  std::set<std::string> listed;
  const std::string index = s.dir.Read("site/search-index.js");
  for (const std::string& name : s.dir.List("site")) {
    const std::size_t tagAt = name.size() - 15;
    if (name.size() < 16 || name.compare(tagAt - 1, 1, "-") != 0 || name.compare(name.size() - 3, 3, ".js") != 0) {
      listed.insert(name);
      continue;
    }
    EXPECT_EQ(name.substr(tagAt, 12), ContentTag(s.dir.Read("site/" + name))) << name;
    EXPECT_TRUE(Holds(index, name + "\"")) << name;
    listed.insert(name.substr(0, tagAt) + "TAG.js");
  }
  EXPECT_EQ(listed, files);
  EXPECT_FALSE(s.dir.Exists("site.new"));
  EXPECT_FALSE(s.dir.Exists("site.old"));
  EXPECT_TRUE(Holds(s.dir.Read("site/search.html"), "<script src=\"search.js\">"));
}

TEST(SiteTest, IndexShowsTheNodesAsListnodesDoes) {
  Station s;
  s.Write();
  const std::string index = s.dir.Read("site/index.html");
  // The zone-2 node is shown by its zone-1 AKA to the zone-1 station, its
  // name with blanks as on its page, the list's own date, its files and
  // AKAs counted.
  EXPECT_TRUE(Holds(index, "<a href=\"./node-02118064.html\">1:234/50</a></td><td class=\"name\">Euro Files</td>"
                           "<td class=\"date\">2026-11-30</td><td class=\"num\">2</td><td class=\"num\">1</td>"))
      << index;
  EXPECT_TRUE(Holds(index, "<a href=\"./node-0106902a.html\">1:105/42</a>"));
}

TEST(SiteTest, ZonesAreCountedAsTheZonesListingCountsThem) {
  Station s;
  s.Write();
  const std::string index = s.dir.Read("site/index.html");
  // Zone 1: one main address and one AKA; zone 3 was named by no ZONE line.
  EXPECT_TRUE(Holds(index, "<td class=\"num\">1</td><td class=\"text\">North America</td><td class=\"num\">2</td>"));
  EXPECT_TRUE(Holds(index, "<td class=\"num\">2</td><td class=\"text\">Europe</td><td class=\"num\">1</td>"));
  EXPECT_TRUE(Holds(index, "<td class=\"num\">3</td><td class=\"text\">Unknown</td><td class=\"num\">1</td>"));
}

TEST(SiteTest, NodePageTellsHowToRequestAFile) {
  Station s;
  s.Write();
  const std::string page = s.dir.Read("site/node-02118064.html");
  EXPECT_TRUE(Holds(page, "<code>01180064.req</code>")) << page;
  EXPECT_TRUE(Holds(page, "<code>outbound.002</code>"));
  EXPECT_TRUE(Holds(page, "<pre>CHESS.ZIP</pre>"));
  // Each file a row of name, length, date and description.
  EXPECT_TRUE(Holds(page, "<tr><td>CHESS.ZIP<td>1234<td>1993-01-15<td>Chess for two<tr>"));
  EXPECT_TRUE(Holds(page, "<dt>AKAs</dt><dd>1:234/50</dd>"));
  // Outbound names in lower case, as binkd writes them.
  EXPECT_TRUE(Holds(s.dir.Read("site/node-0106902a.html"), "<code>0069002a.req</code>"));
}

TEST(SiteTest, ListTextNeverBecomesMarkup) {
  Station s;
  s.Write();
  for (const char* name : {"site/node-03279007.html", "site/index.html"}) {
    const std::string page = s.dir.Read(name);
    EXPECT_FALSE(Holds(page, "<b>BBS")) << name;
    EXPECT_TRUE(Holds(page, "Odd&lt;b&gt;BBS")) << name;
  }
  const std::string page = s.dir.Read("site/node-03279007.html");
  EXPECT_FALSE(Holds(page, "<script>document"));
  EXPECT_TRUE(Holds(page, "&lt;script&gt;document.title=&#39;INJECTED&#39;&lt;/script&gt; &amp; more"));
  EXPECT_TRUE(Holds(page, "Tools &amp; &lt;i&gt;things&lt;/i&gt;"));
  EXPECT_FALSE(Holds(s.dir.Read("site/search-index.js"), "<"));
}

// A file named like a page or a URL is no list's name: it makes no page
// and no link, and the lists beside it are shown as ever.
TEST(SiteTest, AFileNamedLikeAPageOrAUrlIsNoList) {
  Station s;
  s.dir.Write("filelists/index.asf", EncodeList(test::SampleList("1:105/43")));
  s.dir.Write("filelists/javascript:go().asf", EncodeList(test::SampleList("1:105/44")));
  s.dir.Write("filelists/0106902A.asf", EncodeList(test::SampleList("1:105/42")));
  s.Write();
  const std::string index = s.dir.Read("site/index.html");
  EXPECT_TRUE(Holds(index, "<h1>Member nodes with file lists</h1>"));
  EXPECT_TRUE(s.dir.Exists("site/node-0106902a.html"));
  EXPECT_FALSE(s.dir.Exists("site/node-index.html"));
  EXPECT_FALSE(s.dir.Exists("site/node-javascript:go().html"));
  EXPECT_FALSE(Holds(index, "node-index"));
  EXPECT_FALSE(Holds(index, "javascript"));
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int more = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
    if (more < 0 || i + more >= text.size() + (more == 0)) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// List file names are outside input: one as long as the file system allows
// and one with a byte from 128 up are no list names, and leave the site
// written and its catalogue UTF-8.
TEST(SiteTest, AnyListFileNameLeavesTheSiteSound) {
  Station s;
  s.dir.Write("filelists/" + std::string(248, 'L') + ".asf", EncodeList(test::SampleList("1:105/45")));
  s.dir.Write("filelists/caf\x82.asf", EncodeList(test::SampleList("1:105/47")));
  EXPECT_EQ(s.Write().Nodes, 3);
  for (const std::string& name : s.dir.List("site")) EXPECT_LE(name.size(), 5 + WebNode::kMostPageNameBytes + 5) << name;
  EXPECT_TRUE(IsUtf8(Catalogue(s.dir, "site")));
  EXPECT_TRUE(IsUtf8(s.dir.Read("site/search-index.js")));
}

// An AKA line that repeats the list's own address is no second address.
TEST(SiteTest, AnAkaThatIsTheMainAddressIsNotCounted) {
  Station s;
  PutList(s.dir, "1:105/42",
          {{1, "A"}, {2, "h"}, {3, "1:105/42"}, {13, "1:105/42"}, {13, "2:280/5"}, {4, "Rainy_City"},
           {5, "503-555-0142"}, {6, "Archivers"}, {7, "PKZ204G.EXE"}, {8, "202574"}, {9, "930201"}, {10, "PKZIP"}});
  s.Write();
  const std::string json = Catalogue(s.dir, "site");
  EXPECT_TRUE(Holds(json, "\"akas\": [\"2:280/5\"]")) << json.substr(0, 1200);
  // The row ends with its files and its AKAs counted.
  const std::string index = s.dir.Read("site/index.html");
  const std::size_t row = index.find(">1:105/42</a>");
  ASSERT_NE(row, std::string::npos) << index;
  EXPECT_TRUE(Holds(index.substr(row, index.find("</tr>", row) - row + 5),
                    "<td class=\"num\">1</td><td class=\"num\">1</td></tr>"));
  // Nor is it counted in its zone, as ZONES counts: zone 1 holds this main
  // address and the zone-2 node's AKA 1:234/50.
  EXPECT_TRUE(Holds(index, "<td class=\"text\">North America</td><td class=\"num\">2</td>")) << index;
  EXPECT_TRUE(Holds(json, "{\"zone\": \"1\", \"description\": \"North America\", \"nodes\": 2}"));
}

// A control byte from a list is shown as the netmail replies show it, "?"
// (a tab as a blank), on the node's page, in the index and in
// catalogue.json: none reaches a reader as such.
TEST(SiteTest, ControlBytesAreShownAsTheRepliesShowThem) {
  Station s;
  PutList(s.dir, "1:105/42",
          {{1, "A"}, {2, "h"}, {3, "1:105/42"}, {4, "Bell\x07_BBS"}, {5, "503\x1B[2J"}, {11, "FI\x01LES"},
           {12, "all\tfiles"}, {6, "Arc\x0Bhivers"}, {7, "PK\x02.EXE"}, {8, "20\x04"}, {9, "93\x05" "201"},
           {10, "PKZIP\tand\x1Fmore"}});
  s.Write();
  const std::string page = s.dir.Read("site/node-0106902a.html");
  const std::string index = s.dir.Read("site/index.html");
  const std::string json = Catalogue(s.dir, "site");
  const struct {
    const char* where;
    const std::string& text;
    std::vector<std::string> shown;
  } kPlaces[] = {
      {"node page", page,
       {"<title>Bell? BBS (1:105/42)</title>", "<h1>Bell? BBS</h1>", "<dd>503?[2J</dd>", "FI?LES", "all files",
        "Arc?hivers", "<tr><td>PK?.EXE<td>20?<td>93/?2/01<td>PKZIP and?more"}},
      {"index page", index, {"<td class=\"name\">Bell? BBS</td>"}},
      {"catalogue.json", json,
       {"\"name\": \"Bell?_BBS\", \"phone\": \"503?[2J\"", "{\"name\": \"FI?LES\", \"description\": \"all files\"}",
        "{\"name\": \"Arc?hivers\"", "[\"PK?.EXE\",\"20?\",\"93?201\",\"PKZIP and?more\"]"}},
  };
  for (const auto& p : kPlaces) {
    for (const std::string& shown : p.shown) EXPECT_TRUE(Holds(p.text, shown)) << p.where << ": " << shown;
    for (char c : p.text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 32) << p.where << " holds " << int(c);
    EXPECT_FALSE(Holds(p.text, "\\u000") || Holds(p.text, "\\u001")) << p.where;
  }
}

TEST(SiteTest, UpperBytesAreShownInTheChosenCodePage) {
  const struct {
    CodePage page;
    const char* shown;
  } kPages[] = {{CodePage::Cp437, "Go \xC3\xA4 la carte"}, {CodePage::Cp866, "Go \xD0\x94 la carte"}};
  for (const auto& p : kPages) {
    Station s;
    s.Write(p.page);
    EXPECT_TRUE(Holds(s.dir.Read("site/node-02118064.html"), p.shown)) << CodePageName(p.page);
    EXPECT_TRUE(Holds(s.dir.Read("site/index.html"), "shown as " + CodePageName(p.page)));
  }
}

TEST(SiteTest, ANewSiteReplacesTheOldOneWhole) {
  Station s;
  s.Write();
  std::remove((s.dir / "filelists/0106902A.asf").c_str());
  s.Write();
  EXPECT_FALSE(s.dir.Exists("site/node-0106902a.html"));
  EXPECT_TRUE(s.dir.Exists("site/node-02118064.html"));
  EXPECT_FALSE(Holds(s.dir.Read("site/index.html"), "node-0106902a.html"));
  EXPECT_FALSE(s.dir.Exists("site.old"));
  EXPECT_FALSE(s.dir.Exists("site.new"));
}

// A site written whole takes the old one's place in one swap, or where the
// file system cannot swap two names in two renames, and the old one goes all
// the same; a file the sysop put in the site is kept, with the rest of the
// old site around it. A rewrite in place leaves such a file where it is.
TEST(SiteTest, TheOldSiteGoesWithOrWithoutASwap) {
  struct Case {
    const char* name;
    bool keepNothing, swaps;
  };
  for (const Case& c : {Case{"swapped", true, true}, Case{"renamed", true, false}, Case{"in place", false, true}}) {
    SCOPED_TRACE(c.name);
    Station s;
    s.Write();
    s.dir.Write("site/notes.txt", "the sysop's own");
    std::remove((s.dir / "filelists/0106902A.asf").c_str());
    test::FaultyDisk faulty(s.run.disk);
    if (!c.swaps) faulty.RefuseExchanges();
    s.WriteOn(faulty, CodePage::Cp437, c.keepNothing, "site");
    EXPECT_FALSE(s.dir.Exists("site/node-0106902a.html"));
    EXPECT_TRUE(s.dir.Exists("site/node-02118064.html"));
    EXPECT_FALSE(s.dir.Exists("site.new"));
    if (c.keepNothing) {
      EXPECT_EQ(s.dir.List("site.old"), std::vector<std::string>{"notes.txt"});
      EXPECT_TRUE(Holds(s.run.console.str(), "Kept site.old: it holds files not written by zanderlox-web."));
    } else {
      EXPECT_EQ(s.dir.Read("site/notes.txt"), "the sysop's own");
      EXPECT_FALSE(s.dir.Exists("site.old"));
    }
  }
}

// The old site's files go once the new site is in place: one that cannot
// be removed fails the run, with the new site whole, and what is left of the
// old one is cleared by the next writing. Whether the file was held open to
// go on a thread with the old site (every node made anew) or is the page of
// a list gone from a site rewritten in place.
TEST(SiteTest, AFailedRemovalOfTheOldSiteIsTheRunsAndIsClearedNextTime) {
  struct Case {
    const char* name;
    bool keepNothing;
    const char* failing;
  };
  for (const Case& c : {Case{"every node made anew", true, "node-02118064.html"},
                        Case{"rewritten in place", false, "node-0106902a.html"}}) {
    SCOPED_TRACE(c.name);
    Station s;
    s.Write();
    std::remove((s.dir / "filelists/0106902A.asf").c_str());
    test::FaultyDisk faulty(s.run.disk);
    faulty.FailOn(test::FaultyDisk::kRemove, c.failing, Code(DosCode::AccessDenied));
    EXPECT_EQ(test::CodeOf([&] { s.WriteOn(faulty, CodePage::Cp437, c.keepNothing, "site"); }),
              Code(DosCode::AccessDenied));
    EXPECT_FALSE(Holds(s.dir.Read("site/index.html"), "node-0106902a.html"));
    EXPECT_TRUE(s.dir.Exists("site/node-02118064.html"));
    s.Write();
    EXPECT_FALSE(s.dir.Exists("site.new"));
    EXPECT_FALSE(s.dir.Exists("site.old"));
    EXPECT_FALSE(s.dir.Exists("site/node-0106902a.html"));
    EXPECT_TRUE(s.dir.Exists("site/node-02118064.html"));
  }
}

TEST(SiteTest, AnEmptyDirectoryIsTakenADirectoryWithOtherFilesIsNot) {
  Station s;
  s.dir.MakeDir("site");
  s.Write();
  EXPECT_TRUE(s.dir.Exists("site/index.html"));

  Station other;
  other.dir.Write("site/mine.txt", "the sysop's own");
  EXPECT_THROW(other.Write(), SiteRefused);
  EXPECT_EQ(other.dir.Read("site/mine.txt"), "the sysop's own");
  EXPECT_FALSE(other.dir.Exists("site.new"));
}

// A link under the staging or the old site's name is no site of ours: it
// goes, and what it points at (here another site, whose files would have
// been cleared as leftovers) keeps every file.
TEST(SiteTest, ALinkUnderAWorkingNameIsRemovedNotFollowed) {
  for (const char* name : {"site.new", "site.old"}) {
    SCOPED_TRACE(name);
    Station s;
    s.Write(CodePage::Cp437, false, "other");
    const std::map<std::string, std::string> before = s.dir.Snapshot();
    std::filesystem::create_directory_symlink(s.dir / "other", s.dir / name);
    s.Write();
    EXPECT_TRUE(s.dir.Exists("site/index.html"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(s.dir / name)));
    std::map<std::string, std::string> after = s.dir.Snapshot();
    for (const auto& [file, bytes] : before) EXPECT_EQ(after[file], bytes) << file;
  }
}

TEST(SiteTest, AFailedWritingLeavesTheSiteBeforeInPlace) {
  Station s;
  s.Write();
  const std::string before = s.dir.Read("site/index.html");
  std::remove((s.dir / "filelists/0106902A.asf").c_str());
  test::FaultyDisk faulty(s.run.disk);
  faulty.FailOn(test::FaultyDisk::kOpenWrite, "search-index.js", Code(DosCode::DiskFull));
  zlx::Run run(faulty, s.run.clock, s.run.console);
  ReadConfigFile(run.disk, run.console, run.config, run.zones);
  try {
    WriteSite(run, {"site", CodePage::Cp437});
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::DiskFull));
  }
  EXPECT_EQ(s.dir.Read("site/index.html"), before);
  EXPECT_TRUE(s.dir.Exists("site/node-0106902a.html"));
  // The next writing clears what the failed one left.
  s.Write();
  EXPECT_FALSE(s.dir.Exists("site.new"));
  EXPECT_FALSE(s.dir.Exists("site/node-0106902a.html"));
}

// A failure anywhere in the writing, on a worker making a page or here
// midway through the index, is the run's and leaves the site before whole;
// a file of the site before that cannot be held open costs nothing.
struct FaultCase {
  const char* name;
  test::FaultyDisk::Op op;
  const char* pathPart;
  int skip;
  int code;
  bool runFails;
};

const FaultCase kFaultCases[] = {
    {"a_page_made_on_a_worker", test::FaultyDisk::kWrite, "node-02118064.html", 0, Code(DosCode::DiskFull), true},
    {"the_index_midway", test::FaultyDisk::kWrite, "grams-", 5, Code(DosCode::DiskFull), true},
    {"a_piece_made_on_a_worker", test::FaultyDisk::kWrite, "node-02118064-", 0, Code(DosCode::DiskFull), true},
    {"holding_an_old_page_open", test::FaultyDisk::kOpenRead, "node-0106902a.html", 0, Code(DosCode::AccessDenied),
     false},
    {"the_swap_of_the_two_sites", test::FaultyDisk::kExchange, "site", 0, Code(DosCode::AccessDenied), true},
    // The new site takes the old one's place in one swap: no rename of either.
    {"a_rename_of_a_site", test::FaultyDisk::kRename, "site", 0, Code(DosCode::AccessDenied), false},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SiteFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SiteFaultTest, TheSiteIsEitherTheOldOneOrTheNewOneWhole) {
  const FaultCase& c = GetParam();
  Station s;
  s.Write();
  const std::string before = s.dir.Read("site/index.html");
  std::remove((s.dir / "filelists/0106902A.asf").c_str());
  test::FaultyDisk faulty(s.run.disk);
  faulty.FailOn(c.op, c.pathPart, c.code, c.skip);
  EXPECT_EQ(test::CodeOf([&] { s.WriteOn(faulty, CodePage::Cp437, true, "site"); }), c.runFails ? c.code : 0);
  EXPECT_EQ(s.dir.Exists("site/node-0106902a.html"), c.runFails);
  if (c.runFails) EXPECT_EQ(s.dir.Read("site/index.html"), before);
  else EXPECT_FALSE(s.dir.Exists("site.old"));
  EXPECT_TRUE(s.dir.Exists("site/node-02118064.html"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SiteFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// More lists than the process may have files open: the site before is
// replaced all the same (only some of its files are held open for a quick
// removal, never all).
TEST(SiteTest, ManyMoreListsThanOpenFilesAreWritten) {
  const rlim_t open = 48 + 3 * std::max(1u, std::thread::hardware_concurrency());
  Station s;
  for (rlim_t i = 1; i <= open + 10; ++i) {
    const std::string address = "1:300/" + std::to_string(i);
    PutList(s.dir, address, test::SampleList(address, "Many"));
  }
  s.Write();
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit fewer = before;
  fewer.rlim_cur = std::min(before.rlim_cur, open);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fewer), 0);
  const int code = test::CodeOf([&] { s.Write(CodePage::Cp437, true); });
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(s.dir.Exists("site/node-0112c001.html"));  // 1:300/1
  EXPECT_FALSE(s.dir.Exists("site.old"));
}

// The files of a site in the station directory, by their names in it.
std::map<std::string, std::string> SiteFiles(const TempDir& dir, const std::string& site) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : dir.Snapshot())
    if (name.rfind(site + "/", 0) == 0 && name.back() != '/') files[name.substr(site.size() + 1)] = bytes;
  return files;
}

ino_t Inode(const TempDir& dir, const std::string& name) {
  struct stat st {};
  return ::stat((dir / name).c_str(), &st) == 0 ? st.st_ino : 0;
}

constexpr DosDateTime kLongAgo{2026, 11, 1, 8, 0, 0};

// The path of trigram group g's file in the site, whatever its tag.
std::string GroupFile(const TempDir& dir, std::size_t g) {
  const std::string head = GramGroupName(g, "").substr(0, 9);  // "grams-gg-"
  for (const std::string& name : dir.List("site"))
    if (name.rfind(head, 0) == 0) return "site/" + name;
  ADD_FAILURE() << "no file of group " << g;
  return "site/" + head;
}

// Lists as they stand between two writings of a site: all long written.
void AgeLists(const TempDir& dir) {
  for (const char* list : {"filelists/0106902A.asf", "filelists/02118064.asf", "filelists/03279007.asf"})
    if (dir.Exists(list)) dir.SetDate(list, kLongAgo);
}

struct ReuseCase {
  const char* name;
  void (*change)(const TempDir&);
  CodePage page;   // of the second writing
  long keptNodes;  // of the second writing
};

const ReuseCase kReuseCases[] = {
    {"nothing_changed", [](const TempDir&) {}, CodePage::Cp437, 3},
    {"a_list_changed",
     [](const TempDir& d) {
       PutList(d, "1:105/42", test::SampleList("1:105/42", "Sunny_City"));
       d.SetDate("filelists/0106902A.asf", {2026, 12, 1, 9, 0, 0});
     },
     CodePage::Cp437, 2},
    {"a_list_removed", [](const TempDir& d) { std::remove((d / "filelists/02118064.asf").c_str()); },
     CodePage::Cp437, 2},
    {"a_list_added",
     [](const TempDir& d) {
       PutList(d, "1:105/7", test::SampleList("1:105/7", "New_Node"));
       d.SetDate("filelists/01069007.asf", kLongAgo);
     },
     CodePage::Cp437, 3},
    {"code_page_changed", [](const TempDir&) {}, CodePage::Cp850, 0},
    {"catalogue_json_changed_by_hand",
     [](const TempDir& d) { d.Write("site/catalogue.json.gz", d.Read("site/catalogue.json.gz") + "\n"); }, CodePage::Cp437,
     0},
    {"a_record_pointing_back",
     [](const TempDir& d) {
       // The second node's JSON said to lie at the start of the file: it is made anew.
       std::string mark = d.Read("site/.zanderlox-web");
       std::size_t at = mark.find("node 02118064 ");
       for (int field = 0; field < 9; ++field) at = mark.find(' ', at) + 1;
       mark.replace(at, mark.find(' ', at) - at, "0");
       d.Write("site/.zanderlox-web", mark);
     },
     CodePage::Cp437, 2},
    // The old buckets of the kept nodes come from the trigram groups: a
    // group that is gone or not as written keeps no node.
    {"a_trigram_group_removed", [](const TempDir& d) { std::remove((d / GroupFile(d, 3)).c_str()); },
     CodePage::Cp437, 0},
    {"a_trigram_group_changed_by_hand",
     [](const TempDir& d) { d.Write(GroupFile(d, 15), "ZLX_GRAMS(15,\"AAAA\");\n"); }, CodePage::Cp437, 0},
    // A kept node's page or piece file gone from the site: that node is made anew.
    {"a_page_removed_by_hand", [](const TempDir& d) { std::remove((d / "site/node-0106902a.html").c_str()); },
     CodePage::Cp437, 2},
    {"a_piece_removed_by_hand",
     [](const TempDir& d) {
       for (const std::string& name : d.List("site"))
         if (name.rfind("node-0106902a-", 0) == 0) std::remove((d / ("site/" + name)).c_str());
     },
     CodePage::Cp437, 2},
    {"mark_of_an_earlier_version",
     [](const TempDir& d) { d.Write("site/.zanderlox-web", "Written by zanderlox-web.\r\n"); }, CodePage::Cp437, 0},
    {"changed_within_the_stamps_two_seconds",
     [](const TempDir& d) {
       // Same size and date, other bytes, dated the minute the site was written.
       std::string list = d.Read("filelists/0106902A.asf");
       list[list.find("Rainy")] = 'B';
       d.Write("filelists/0106902A.asf", list);
       d.SetDate("filelists/0106902A.asf", {2026, 12, 22, 10, 30, 0});
     },
     CodePage::Cp437, 2},
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class SiteReuseTest : public ::testing::TestWithParam<ReuseCase> {};

// A site written over the one before is the site written from nothing, byte
// for byte, and the pages of unchanged lists are the old files themselves.
TEST_P(SiteReuseTest, AKeptSiteIsTheSiteWrittenAfresh) {
  const ReuseCase& c = GetParam();
  Station s;
  AgeLists(s.dir);
  if (std::string(c.name) == "changed_within_the_stamps_two_seconds")
    s.dir.SetDate("filelists/0106902A.asf", {2026, 12, 22, 10, 30, 0});
  s.Write();
  const ino_t before = Inode(s.dir, "site/node-03279007.html");
  c.change(s.dir);
  EXPECT_EQ(s.Write(c.page).KeptNodes, c.keptNodes);
  s.Write(c.page, true, "fresh");
  EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
  EXPECT_EQ(Inode(s.dir, "site/node-03279007.html") == before, c.keptNodes > 0);
  EXPECT_FALSE(s.dir.Exists("site.old"));
}

INSTANTIATE_TEST_SUITE_P(Changes, SiteReuseTest, ::testing::ValuesIn(kReuseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk without the fast operations (no swap, no links, no copy inside the
// system) gets the same site; a rewrite over it needs none of them and
// keeps the unchanged nodes' files where they lie.
TEST(SiteTest, ADiskWithoutFastOperationsGetsTheSameSite) {
  Station s;
  AgeLists(s.dir);
  test::FaultyDisk plain(s.run.disk);
  plain.WithholdFastOperations();
  s.WriteOn(plain, CodePage::Cp437, false, "site");
  const ino_t before = Inode(s.dir, "site/node-03279007.html");
  PutList(s.dir, "1:105/42", test::SampleList("1:105/42", "Sunny_City"));
  s.dir.SetDate("filelists/0106902A.asf", {2026, 12, 1, 9, 0, 0});
  EXPECT_EQ(s.WriteOn(plain, CodePage::Cp437, false, "site").KeptNodes, 2);
  s.Write(CodePage::Cp437, true, "fresh");
  EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
  EXPECT_EQ(Inode(s.dir, "site/node-03279007.html"), before);
  EXPECT_FALSE(s.dir.Exists("site.old"));
  EXPECT_FALSE(s.dir.Exists("site.new"));
}

// A kept node's JSON or index piece that cannot be copied forward fails the
// writing as a failed write does: the site before stays whole, and the next
// writing keeps its nodes as a fresh writing would. The copies run through
// the real disk's own (in the kernel) between the fault-injecting disk's
// handles. Kept nodes that lie one after another in the old files are
// copied in one go: with every list unchanged that is one run, with the
// middle list changed two, and the copy of the second run is the one that
// fails.
TEST(SiteTest, AFailedCopyOfKeptPiecesLeavesTheSiteBeforeWhole) {
  struct Fault {
    const char* File;
    DosCode Code;
  };
  struct Case {
    const char* Name;
    bool ChangeMiddle;
    Fault Faults[1];
    long KeptAfter;
  };
  const Case cases[] = {
      {"every list unchanged", false, {{"catalogue.json.gz", DosCode::DiskFull}}, 3},
      {"the middle list changed",
       true,
       {{"site\\catalogue.json.gz", DosCode::ReadFault}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Station s;
    AgeLists(s.dir);
    s.Write();
    if (c.ChangeMiddle) {
      PutList(s.dir, "2:280/100", test::SampleList("2:280/100", "Euro_Changed"));
      s.dir.SetDate("filelists/02118064.asf", {2026, 12, 1, 9, 0, 0});
    }
    const auto site = SiteFiles(s.dir, "site");
    test::FaultyDisk faulty(s.run.disk);
    for (const Fault& f : c.Faults) {
      faulty.FailOn(test::FaultyDisk::kCopy, f.File, Code(f.Code), 1);
      EXPECT_EQ(test::CodeOf([&] { s.WriteOn(faulty, CodePage::Cp437, false, "site"); }), Code(f.Code)) << f.File;
      EXPECT_EQ(SiteFiles(s.dir, "site"), site) << f.File;
    }
    EXPECT_EQ(s.WriteOn(faulty, CodePage::Cp437, false, "site").KeptNodes, c.KeptAfter);
    s.Write(CodePage::Cp437, true, "fresh");
    EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
  }
}

// A rewrite after one list changed writes that node's files and the shared
// ones, and nothing of the nodes kept: their files are neither written,
// linked nor renamed (each would fail here), and the site is the fresh one.
TEST(SiteTest, ARewriteTouchesOnlyTheChangedNodesFiles) {
  Station s;
  AgeLists(s.dir);
  s.Write();
  PutList(s.dir, "1:105/42", test::SampleList("1:105/42", "Sunny_City"));
  test::FaultyDisk faulty(s.run.disk);
  int minute = 0;
  for (const char* kept : {"node-02118064", "node-03279007"})
    for (test::FaultyDisk::Op op : {test::FaultyDisk::kOpenWrite, test::FaultyDisk::kLink, test::FaultyDisk::kRename,
                                    test::FaultyDisk::kRemove}) {
      SCOPED_TRACE(std::string(kept) + " op " + std::to_string(op));
      s.dir.SetDate("filelists/0106902A.asf", {2026, 12, 1, 9, minute++, 0});  // newly dated: made anew
      faulty.FailOn(op, kept, Code(DosCode::AccessDenied));
      EXPECT_EQ(s.WriteOn(faulty, CodePage::Cp437, false, "site").KeptNodes, 2);
      s.Write(CodePage::Cp437, true, "fresh");
      EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
    }
}

// A run cut short may leave a piece file half written under the very name
// the next writing gives that node's piece: the name alone is no proof, and
// the next writing writes it whole.
TEST(SiteTest, AHalfWrittenPieceLeftByACutShortRunIsWrittenWhole) {
  Station s;
  AgeLists(s.dir);
  s.Write();
  PutList(s.dir, "1:105/42", test::SampleList("1:105/42", "Sunny_City"));
  s.dir.SetDate("filelists/0106902A.asf", {2026, 12, 1, 9, 0, 0});
  s.Write(CodePage::Cp437, true, "fresh");
  std::string piece;
  for (const auto& [name, bytes] : SiteFiles(s.dir, "fresh"))
    if (name.rfind("node-0106902a-", 0) == 0) piece = name;
  ASSERT_FALSE(piece.empty());
  ASSERT_FALSE(s.dir.Exists("site/" + piece)) << "the changed list's piece is new";
  const std::string whole = s.dir.Read("fresh/" + piece);
  s.dir.Write("site/" + piece, whole.substr(0, whole.size() / 2));
  EXPECT_EQ(s.Write().KeptNodes, 2);
  EXPECT_EQ(s.dir.Read("site/" + piece), whole);
  EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
}

// A rewrite in place that fails, whether writing a page aside, a shared
// file or in one of its workers, leaves the site before as it was, with no
// file of its own left beside; the next writing is the fresh one.
TEST(SiteTest, AFailedRewriteLeavesNothingOfItsOwn) {
  struct Case {
    const char* name;
    test::FaultyDisk::Op op;
    const char* pathPart;
  };
  const Case cases[] = {
      {"the index page", test::FaultyDisk::kOpenWrite, "index.html"},
      {"the changed node's page", test::FaultyDisk::kWrite, "node-0106902a.html"},
      {"a trigram group", test::FaultyDisk::kOpenWrite, "grams-0"},
      {"the mark", test::FaultyDisk::kOpenWrite, ".zanderlox-web"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s;
    AgeLists(s.dir);
    s.Write();
    // A new name and a new description: the node's page, its piece and
    // the trigram groups all change.
    PutList(s.dir, "1:105/42", test::SampleList("1:105/42", "Sunny_City"));
    std::string list = s.dir.Read("filelists/0106902A.asf");
    list.replace(list.find("archiver"), 8, "unpacker");
    s.dir.Write("filelists/0106902A.asf", list);
    s.dir.SetDate("filelists/0106902A.asf", {2026, 12, 1, 9, 0, 0});
    const auto site = SiteFiles(s.dir, "site");
    test::FaultyDisk faulty(s.run.disk);
    faulty.FailOn(c.op, c.pathPart, Code(DosCode::DiskFull));
    EXPECT_EQ(test::CodeOf([&] { s.WriteOn(faulty, CodePage::Cp437, false, "site"); }), Code(DosCode::DiskFull));
    EXPECT_EQ(SiteFiles(s.dir, "site"), site);
    EXPECT_EQ(s.Write().KeptNodes, 2);
    s.Write(CodePage::Cp437, true, "fresh");
    EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "fresh"));
  }
}

#ifdef ZLX_HAVE_JSON
TEST(SiteTest, CatalogueJsonHoldsTheListsAsWritten) {
  Station s;
  s.Write();
  const nlohmann::json c = nlohmann::json::parse(Catalogue(s.dir, "site"));
  EXPECT_EQ(c["format"], "zanderlox-catalogue");
  EXPECT_EQ(c["codepage"], "CP437");
  EXPECT_EQ(c["station"]["address"], "1:396/1");
  ASSERT_EQ(c["nodes"].size(), 3u);
  const auto& euro = c["nodes"][1];
  EXPECT_EQ(euro["address"], "2:280/100");
  EXPECT_EQ(euro["listed_as"], "1:234/50");
  EXPECT_EQ(euro["akas"], nlohmann::json::array({"1:234/50"}));
  EXPECT_EQ(euro["list_date"], "2026-11-30");
  EXPECT_EQ(euro["files"], 2);
  EXPECT_EQ(c["file_fields"], nlohmann::json::array({"name", "length", "date", "description"}));
  EXPECT_EQ(euro["sections"][0]["files"][1], nlohmann::json::array({"GO.ZIP", "99", "930116", "Go \xC3\xA4 la carte"}));
  EXPECT_EQ(c["nodes"][2]["sections"][0]["files"][0][3], kHostile);
  EXPECT_EQ(c["nodes"][0]["magic"][0]["name"], "FILES");
  EXPECT_EQ(c["zones"].back()["description"], "Unknown");

  // A station with no list at all still has a sound catalogue.
  for (const char* list : {"0106902A", "02118064", "03279007"}) std::remove((s.dir / ("filelists/" + std::string(list) + ".asf")).c_str());
  s.Write();
  const nlohmann::json empty = nlohmann::json::parse(Catalogue(s.dir, "site"));
  EXPECT_TRUE(empty["nodes"].empty());
  EXPECT_EQ(empty["format"], "zanderlox-catalogue");
}

// Lists far larger than the others are made before them, wherever they
// stand in the catalogue: the site is still in catalogue order, and the same
// byte for byte as the one written on a single processor.
TEST(SiteTest, LargeListsMadeFirstKeepTheirPlacesInTheCatalogue) {
  Station s;
  for (int node = 1; node <= 12; ++node) {
    const std::string address = "1:300/" + std::to_string(node);
    std::vector<ListLine> lines = test::SampleList(address, "Node_" + std::to_string(node));
    if (node == 2 || node == 11)  // one near each end of the catalogue
      for (int file = 0; file < 300; ++file)
        lines.insert(lines.end(), {{7, "F" + std::to_string(file) + ".ZIP"}, {8, "1000"}, {9, "930201"},
                                   {10, "A file among many"}});
    PutList(s.dir, address, lines);
  }
  s.Write(CodePage::Cp437, true, "site");

  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  s.Write(CodePage::Cp437, true, "alone");
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(SiteFiles(s.dir, "site"), SiteFiles(s.dir, "alone"));

  zlx::Run on(s.run.run.disk, s.run.clock, s.run.console);
  ReadConfigFile(on.disk, on.console, on.config, on.zones);
  const FileListCatalogue catalogue = BuildFileListCatalogue(on.disk, on.config.FileListPath);
  const nlohmann::json c = nlohmann::json::parse(Catalogue(s.dir, "site"));
  std::vector<std::string> written;
  for (const auto& node : c["nodes"]) written.push_back(node["list"]);
  EXPECT_EQ(written, catalogue);
  EXPECT_EQ(c["nodes"].size(), 15u);
}
#else
TEST(SiteTest, CatalogueJsonHoldsTheListsAsWritten) {
  GTEST_SKIP() << "nlohmann-json3-dev is not installed; `make test` installs it";
}
#endif

}  // namespace
}  // namespace zlx::web
