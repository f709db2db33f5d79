// The written site in Debian's headless Chromium: the search page shows for
// a term exactly the hits the netmail search writes for it, node by node and
// section by section in the same order, and list text that looks like markup
// is shown as text on the pages and in the hits.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "filelists/catalogue.h"
#include "service/search/pass.h"
#include "service/search/rules.h"
#include "support/station.h"
#include "support/web_support.h"
#include "web/site.h"

namespace zlx::web {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One line per heading and per hit, the same for both sides:
// "node|<heading>", "section|<name>", "hit|<name>|<date>|<length>|<description>"
// (magic filenames "hit|<name>|<description>"), or "none".
using Hits = std::vector<std::string>;

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = s.find_first_not_of(' ', at)) != std::string::npos) {
    std::size_t end = s.find(' ', at);
    words.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

// The netmail reply's yy/mm/dd as the site shows it, yyyy-mm-dd.
std::string SiteDate(const std::string& d) {
  if (d.size() != 8 || d[2] != '/' || d[5] != '/') return d;
  return (d < "80" ? "20" : "19") + d.substr(0, 2) + "-" + d.substr(3, 2) + "-" + d.substr(6, 2);
}

// The hits of a netmail result file, read back from its lines, its dates
// as the site shows them.
Hits NetmailHits(const std::string& result) {
  Hits hits;
  const std::vector<std::string> lines = test::BodyLines(result);
  bool magic = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line == "No matches found.") {
      hits.push_back("none");
    } else if (line.rfind("*** ", 0) == 0) {
      hits.push_back("node|" + line.substr(4));
    } else if (line.rfind("-+- File Section: ", 0) == 0) {
      hits.push_back("section|" + line.substr(18));
      magic = line == "-+- File Section: \"Magic\" filenames";
    } else if (magic) {
      const std::size_t blank = line.find(' ');
      hits.push_back("hit|" + line.substr(0, blank) + "|" + Trim(line.substr(blank)));
    } else {
      std::vector<std::string> w = Words(line);
      const std::string description = i + 1 < lines.size() ? lines[++i].substr(5) : "";
      if (w.size() >= 3) hits.push_back("hit|" + w[0] + "|" + SiteDate(w[w.size() - 2]) + "|" + w.back() + "|" + description);
      else ADD_FAILURE() << "unreadable hit line: " << line;
    }
  }
  return hits;
}

// The hits the search page shows, read from its DOM in document order.
Hits PageHits(const std::string& dom) {
  Hits hits;
  if (test::TextsOf(dom, "id=\"status\"", "p") == std::vector<std::string>{"No matches found."}) return {"none"};
  const std::size_t results = dom.find("<div id=\"results\">");
  if (results == std::string::npos) return {"no results block"};
  std::size_t at = results;
  for (;;) {
    const std::size_t node = dom.find("<h2 class=\"node-heading\"", at);
    const std::size_t section = dom.find("<h3 class=\"section-heading\"", at);
    const std::size_t row = dom.find("<tr class=\"hit", at);
    const std::size_t next = std::min({node, section, row});
    if (next == std::string::npos) break;
    const std::string tag = next == node ? "h2" : next == section ? "h3" : "tr";
    const std::size_t end = dom.find("</" + tag + ">", next);
    const std::string element = dom.substr(next, end - next + tag.size() + 3);
    if (tag == "h2") {
      hits.push_back("node|" + test::TextsOf(element, "node-heading", "h2").at(0));
    } else if (tag == "h3") {
      hits.push_back("section|" + test::TextsOf(element, "section-heading", "h3").at(0));
    } else {
      std::string line = "hit";
      for (const std::string& cell : test::TextsOf(element, "class=", "td")) line += "|" + cell;
      hits.push_back(line);
    }
    at = end;
  }
  return hits;
}

// The example station of the distribution, copied, with its site written.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed; `make test` installs it";
  }

  void WriteSiteOf(const std::string& stationDir) {
    test::TestRun run(stationDir);
    ReadConfigFile(run.run.disk, run.run.console, run.run.config, run.run.zones);
    WriteSite(run.run, {"site", CodePage::Cp437});
  }

  Hits ServerHits(const std::string& stationDir, SearchKind kind, const std::string& term, int16_t zone) {
    test::TestRun run(stationDir);
    ReadConfigFile(run.run.disk, run.run.console, run.run.config, run.run.zones);
    InboundRequest request;
    request.OrigAddress = {zone, 1, 1, 0};
    request.SearchList.push_back(SearchEntry{kind, term});
    RunSearchPass(run.run, request, BuildFileListCatalogue(run.run.disk, run.run.config.FileListPath));
    std::string result = TempDirRead(stationDir, ResultFileName(1));
    return NetmailHits(ToUtf8(result, CodePage::Cp437));  // the reply in CP437, the page in UTF-8
  }

  static std::string TempDirRead(const std::string& dir, const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

struct SearchCase {
  const char* kind;
  SearchKind code;
  const char* typed;  // as a user types it
  const char* term;   // as the server reads it from the command line
  int16_t zone;
  std::size_t nodes;  // node headings the server writes: the case must show something
};

TEST_F(BrowserTest, SearchPageShowsTheNetmailSearchHits) {
  TempDir station;
  fs::copy(fs::path(ZLX_SOURCE_DIR) / "examples" / "station", station.Path(), fs::copy_options::recursive);
  // Beside the example lists, one with the cases where the rules part ways:
  // a magic name in lower case (tested as written), a file name in lower
  // case (tested upper-cased), and words that are and are not whole words.
  // Control bytes are shown as "?" (a tab as a blank) on both sides but
  // tested as the list holds them: \x01 before a word is no separator for
  // KEYWORD, as "?" and a blank would be.
  std::vector<test::ListLine> edges = {{1, "A"}, {2, "h"}, {3, "1:234/99"}, {4, "Edge_Cases"}, {5, "612-555-0199\x07"},
                                       {11, "allzip"}, {12, "zip of everything"}, {6, "Odd\x1B[7m"},
                                       {7, "ctl\x02.zip"}, {8, "12\x03"}, {9, "930111"}, {10, "ctl\x01zip\tzip"},
                                       {7, "tab.zip"}, {8, "13"}, {9, "930112"}, {10, "tab\tzip"},
                                       {6, "Mixed"}};
  int n = 0;
  // The last one holds a byte from 128 up (CP437 e acute): a term of it must
  // find it through the index's buckets, which are made of the UTF-8.
  for (const char* d : {"ZIP utility", "the zip", "(zip)", "zipper", "gzip tool", "a zip1", "PKZIP and ZIP tools",
                        "Unzip", "Caf\x82 zip menus"}) {
    edges.push_back({7, "file" + std::to_string(++n) + ".zip"});
    edges.push_back({8, std::to_string(100 * n)});
    edges.push_back({9, "93010" + std::to_string(n)});
    edges.push_back({10, d});
  }
  station.Write("filelists/010EA063.asf", test::EncodeList(edges));
  WriteSiteOf(station.Path());
  const SearchCase kCases[] = {
      {"PROG", SearchKind::Prog, "zip", "ZIP", 1, 5},        {"WHAT", SearchKind::What, "editor", "EDITOR", 1, 2},
      {"KEY", SearchKind::Key, "Zmodem", "ZMODEM", 1, 2},    {"KEYWORD", SearchKind::Keyword, "zip", "ZIP", 1, 4},
      {"WHAT", SearchKind::What, "zip of", "ZIP", 1, 4},
      // A user in zone 2 sees the nodes by their zone-2 AKAs.
      {"KEY", SearchKind::Key, "arc", "ARC", 2, 3},          {"PROG", SearchKind::Prog, "NOSUCHFILE", "NOSUCHFILE", 1, 0},
      {"WHAT", SearchKind::What, "caf%C3%A9", "CAF\x82", 1, 1},
  };
  for (const SearchCase& c : kCases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.typed + " zone " + std::to_string(c.zone));
    const Hits expected = ServerHits(station.Path(), c.code, c.term, c.zone);
    std::size_t nodes = 0;
    for (const std::string& h : expected) nodes += h.rfind("node|", 0) == 0;
    EXPECT_EQ(nodes, c.nodes);
    const std::string dom = test::DumpDom("file://" + station.Path() + "/site/search.html?kind=" + c.kind +
                                          "&term=" + c.typed + "&zone=" + std::to_string(c.zone));
    ASSERT_NE(dom.find("data-searched=\"done\""), std::string::npos) << "the search did not finish:\n" << dom;
    EXPECT_EQ(PageHits(dom), expected);
  }
}

TEST_F(BrowserTest, MarkupInAListIsShownAsText) {
  TempDir station;
  test::BuildStation(station);
  const std::string hostile = "<script>document.title='INJECTED'</script> & <img src=x onerror=\"document.title='INJECTED'\">";
  station.Write("filelists/0106902A.asf",
                test::EncodeList({{1, "A"}, {2, "h"}, {3, "1:105/42"}, {4, "Odd<b>BBS</b>"}, {5, "555-123-4567"},
                                  {6, "Tools & more"}, {7, "EVIL.ZIP"}, {8, "1"}, {9, "930101"}, {10, hostile}}));
  WriteSiteOf(station.Path());
  const std::string page = test::DumpDom("file://" + station.Path() + "/site/node-0106902a.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(test::TextsOf(page, "", "title").at(0), "Odd<b>BBS</b> (1:105/42)");
  // The file's row, as the browser reads its cells.
  EXPECT_EQ(test::TextsOf(page, "", "td"), (std::vector<std::string>{"EVIL.ZIP", "1", "1993-01-01", hostile}));
  EXPECT_EQ(test::TextsOf(page, "id=\"s1\"", "h3"), std::vector<std::string>{"Tools & more"});
  EXPECT_EQ(page.find("<img"), std::string::npos);

  const std::string search = test::DumpDom("file://" + station.Path() + "/site/search.html?kind=WHAT&term=script");
  ASSERT_NE(search.find("data-searched=\"done\""), std::string::npos) << search;
  EXPECT_EQ(test::TextsOf(search, "", "title").at(0), "Test Archive Server: search");
  EXPECT_EQ(test::TextsOf(search, "class=\"desc\"", "td"), std::vector<std::string>{hostile});
  EXPECT_EQ(test::TextsOf(search, "node-heading", "h2"),
            std::vector<std::string>{"Odd<b>BBS</b>, 1:105/42, 555-123-4567"});
  EXPECT_EQ(search.find("<img"), std::string::npos);
}

// A page measured in a frame of a phone's width (390 x 844) and of a
// desktop's (1280 x 900): how far the document (or a box in it that would
// scroll sideways) is wider than the frame, and
// in how many lines the longest-wrapped file name and the longest-wrapped
// short one (an 8.3 name, at most 12 characters) are set.
const char kMeasurePage[] = R"(<!DOCTYPE html><html><body><pre id="out"></pre><script>
'use strict';
const pages = PAGES;
function lines(doc, el) {
  const range = doc.createRange();
  range.selectNodeContents(el);
  return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
}
async function measure(src, w, h) {
  const f = document.createElement('iframe');
  f.style.cssText = 'width:' + w + 'px;height:' + h + 'px;border:0;display:block';
  document.body.appendChild(f);
  await new Promise((r) => { f.onload = r; f.src = src; });
  const d = f.contentDocument;
  for (let i = 0; i < 400 && src.includes('term=') && d.body.dataset.searched !== 'done'; i++)
    await new Promise((r) => setTimeout(r, 50));
  // The document, or a table's or example's box that would scroll inside it.
  let over = d.documentElement.scrollWidth - d.documentElement.clientWidth;
  for (const e of d.querySelectorAll('.wide, pre')) over = Math.max(over, e.scrollWidth - e.clientWidth);
  const names = [...d.querySelectorAll('table.files td:first-child, table.hits td.name, table.magic td.name')];
  let most = 0, mostShort = 0, worst = '';
  for (const td of names) {
    const n = lines(d, td);
    if (n > most) worst = td.textContent;
    most = Math.max(most, n);
    if (td.textContent.length <= 12) mostShort = Math.max(mostShort, n);
  }
  let widest = '';
  if (over > 0) for (const e of d.body.querySelectorAll('*'))
    if (e.getBoundingClientRect().width > d.documentElement.clientWidth && widest.length < 300)
      widest += e.tagName + '.' + e.className + '(' + Math.round(e.getBoundingClientRect().width) + ':' + e.textContent.slice(0, 30).replace(/\s+/g, ' ') + ') ';
  f.remove();
  return (widest ? 'widest=' + widest + ' ' : '') + w + ' ' + src + ' over=' + over + ' names=' + names.length + ' lines=' + most + ' short=' + mostShort + ' worst=' + worst;
}
(async () => {
  const out = [];
  for (const p of pages) for (const [w, h] of [[390, 844], [1280, 900]]) out.push(await measure(p, w, h));
  document.getElementById('out').textContent = out.join('\n');
})();
</script></body></html>
)";

// The edge cases of a real network in one list: file names as long as
// newer systems give them, descriptions of 255 bytes and with a long
// unbroken token, a long system name and many sections with long names.
std::vector<test::ListLine> EdgeList() {
  std::vector<test::ListLine> lines = {{1, "A"}, {2, "h"}, {3, "1:234/77"}, {4, "The_Very_Long_Named_Bulletin_Board_System"},
                                       {5, "612-555-0177"}, {11, "ALLFILES_OF_THE_WHOLE_SYSTEM"},
                                       {12, "Every file of every area, a long magic description to wrap"}};
  std::string words;
  while (words.size() < 240) words += "description words of a file ";
  const std::string descriptions[] = {words.substr(0, 255), "See https://files.example.net/pub/fidonet/archives/"
                                      "utilities/long-path-without-breaks.zip for it", "Short"};
  const std::string names[] = {"a-very-long-file-name-as-newer-systems-list-them-v2.10.tar.gz",
                               "Another_Long_File_Name_With_Underscores_Instead_Of_Blanks_2026.zip",
                               "PKZ204G.EXE", "LONGLONG.ZIP"};
  for (int s = 1; s <= 60; ++s) {
    lines.push_back({6, "Section number " + std::to_string(s) + " with a long name for its area of files"});
    for (int f = 0; f < 3; ++f) {
      lines.push_back({7, names[(s + f) % 4]});
      lines.push_back({8, std::to_string(1234567 * f + s)});
      lines.push_back({9, "930115"});
      lines.push_back({10, descriptions[(s + f) % 3]});
    }
  }
  return lines;
}

TEST_F(BrowserTest, EveryPageFitsAPhoneAndADesktop) {
  TempDir station;
  fs::copy(fs::path(ZLX_SOURCE_DIR) / "examples" / "station", station.Path(), fs::copy_options::recursive);
  station.Write("filelists/010EA04D.asf", test::EncodeList(EdgeList()));
  WriteSiteOf(station.Path());
  std::string pages = "['site/index.html', 'site/search.html?kind=PROG&term=long', 'site/search.html?kind=KEY&term=zip'";
  for (const std::string& name : station.List("site"))
    if (name.rfind("node-", 0) == 0 && name.find(".html") != std::string::npos) pages += ", 'site/" + name + "'";
  std::string measure = kMeasurePage;
  measure.replace(measure.find("PAGES"), 5, pages + "]");
  station.Write("measure.html", measure);
  const std::string dom = test::DumpDom("file://" + station.Path() + "/measure.html",
                                        {"--allow-file-access-from-files", "--window-size=1400,1000"});
  const std::vector<std::string> out = test::TextsOf(dom, "id=\"out\"", "pre");
  ASSERT_EQ(out.size(), 1u) << dom;
  std::istringstream lines(out[0]);
  std::string line;
  int measured = 0;
  while (std::getline(lines, line)) {
    ++measured;
    SCOPED_TRACE(line);
    EXPECT_NE(line.find(" over=0 "), std::string::npos) << "the page is wider than the window";
    const int most = std::stoi(line.substr(line.find(" lines=") + 7));
    const int mostShort = std::stoi(line.substr(line.find(" short=") + 7));
    EXPECT_LE(most, 2) << "a file name takes more than two lines";
    EXPECT_LE(mostShort, 1) << "a short file name is broken";
    if (line.find("node-010ea04d") != std::string::npos || line.find("term=long") != std::string::npos) {
      EXPECT_EQ(line.find(" names=0 "), std::string::npos) << "the long names were not measured";
    }
  }
  EXPECT_EQ(measured, 2 * 9) << out[0];
}

}  // namespace
}  // namespace zlx::web
