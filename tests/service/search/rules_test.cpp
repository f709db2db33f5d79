// Tests of the search: the characters that bound a KEYWORD word, the
// matching rules of each kind, the layout of the result files and the
// reading of the lists.
#include "service/search/rules.h"

#include "service/dispatch.h"
#include "service/search/pass.h"

#include <gtest/gtest.h>

#include "filelists/format.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

// Runs the search over file lists built in memory and compares the result files with the expected
// text, mostly byte for byte. Encode turns a ListSpec into the bytes of a list, and SearchRun
// stores such lists, runs the pass in its constructor and reads the results back, so a test only
// has to compare. HitNames reduces a result to the names found, for tests where the layout does
// not matter. The last two tests set up their own station, one to go through the whole reply and
// the other to make a read fail.
TEST(IsWordSeparator, BlankPunctuationAndLowerCaseAOnly) {
  // Besides blank and punctuation the set holds the lower-case 'a', but not '~', digits, other
  // letters or bytes from 0x80 up.
  const std::string separators = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`a{|}";
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    bool expected = c != 0 && separators.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(IsWordSeparator(static_cast<char>(c)), expected) << c;
  }
}

TEST(ResultHeading, KindLabelAndTerm) {
  EXPECT_EQ(ResultHeading({SearchKind::Prog, "ARJ"}), ">>> Search result for: PROG ARJ");
  EXPECT_EQ(ResultHeading({SearchKind::What, "EDITOR"}), ">>> Search result for: WHAT EDITOR");
  // An empty term still leaves the blank after the kind, so the heading ends in "KEY ".
  EXPECT_EQ(ResultHeading({SearchKind::Key, ""}), ">>> Search result for: KEY ");
  EXPECT_EQ(ResultHeading({SearchKind::Keyword, "ZIP"}), ">>> Search result for: KEYWORD ZIP");
}

// A file list built from its parts.
struct FileItem {
  // Length and Date are text as they stand in the list, which lets a test give an eleven-digit
  // length or a date without its day.
  std::string Name, Length, Date, Description;
};
// A section without Files encodes to its section line alone; tests use this to check that it gets
// no heading in a result.
struct Section {
  std::string Name;
  std::vector<FileItem> Files;
};
// The defaults are enough for a complete node heading: "Test_BBS" is shown as "Test BBS", since
// underscores become blanks there.
struct ListSpec {
  std::string Address = "1:396/17";
  std::vector<std::string> Akas;
  std::string Name = "Test_BBS";
  std::string Phone = "555-123-4567";
  // Pairs of magic filename and description.
  std::vector<std::pair<std::string, std::string>> Magic;
  std::vector<Section> Sections;
};

// Writes the lines in their usual order, and every magic filename and file with all its lines,
// even if a value is empty. A test that needs lines missing or out of order has to call EncodeList
// itself.
std::string Encode(const ListSpec& list) {
  std::vector<ListLine> lines = {{LineOs, "A"}, {LineHeader, "ZanList file list"}, {LineAddress, list.Address}};
  // The order of the AKAs is kept because it decides which of two in the same zone is shown.
  for (const std::string& aka : list.Akas) lines.push_back({LineAka, aka});
  lines.push_back({LineName, list.Name});
  lines.push_back({LinePhone, list.Phone});
  for (auto& [name, description] : list.Magic) {
    lines.push_back({LineMagicName, name});
    lines.push_back({LineMagicDescription, description});
  }
  for (const Section& s : list.Sections) {
    lines.push_back({LineSection, s.Name});
    for (const FileItem& f : s.Files) {
      // The name line opens an entry; the length, date and description lines after it belong to
      // that name.
      lines.push_back({LineFileName, f.Name});
      lines.push_back({LineFileLength, f.Length});
      lines.push_back({LineFileDate, f.Date});
      lines.push_back({LineDescription, f.Description});
    }
  }
  return EncodeList(lines);
}

// Each entry separates two rules. "pkzip archiver" holds ZIP inside a word, so KEY finds it and
// KEYWORD does not, while "Editor (zip)" has it between separators and satisfies both. "(beta)
// tool" is the only description that opens with a separator, and "zmodem" is a magic filename in
// lower case.
ListSpec MixedList() {
  ListSpec l;
  l.Magic = {{"zmodem", "Lower magic"}, {"ARJ", "Archiver"}};
  l.Sections = {{"Utilities",
                 {{"pkz204g.exe", "202574", "930201", "pkzip archiver"},
                  {"EDIT.ZIP", "1000", "940101", "Editor (zip)"},
                  {"TOOL.EXE", "77", "950505", "(beta) tool"}}}};
  return l;
}

// Runs the pass over the given lists (ListName, bytes) for the entries in
// message order; returns the result files in message order.
struct SearchRun {
  StationRun s;
  InboundRequest request;
  std::vector<std::string> results;

  // The pass has finished when the constructor returns. The station and the request stay
  // available, so a test can look at other files or run the pass again.
  SearchRun(const std::vector<std::pair<std::string, std::string>>& lists, std::vector<SearchEntry> entries,
            int16_t requesterZone = 1) {
    for (auto& [name, bytes] : lists) s.dir.Write("filelists/" + name + ".asf", bytes);
    // Only the zone varies between tests; it selects which of a node's addresses its heading
    // shows.
    request.OrigAddress = NodeAddress{requesterZone, 100, 5, 0};
    request.DestAddress = ParseAddress("1:396/1");
    request.SearchList = std::move(entries);
    // The catalogue is built after the lists are written, or it would not contain them.
    RunSearchPass(s.run(), request, BuildFileListCatalogue(s.run().disk, "filelists"));
    // Counted from the request because entries has been moved from by now.
    const std::size_t n = request.SearchList.size();
    // Result files are numbered backwards: with two commands, the first (i = 0) is read from
    // number 2 and the second (i = 1) from number 1.
    for (std::size_t i = 0; i < n; ++i) results.push_back(s.dir.Read(ResultFileName(static_cast<int>(n - i))));
  }
};

// The names of the hits in a result file, in order.
std::vector<std::string> HitNames(const std::string& result) {
  std::vector<std::string> names;
  std::vector<std::string> lines = BodyLines(result);
  // Starts at 1 to pass over the search heading.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // What remains after dropping empty lines, node headings, section headings and the
    // descriptions, indented by five blanks, are the lines that open with a name. A test name must
    // therefore not begin like one of these.
    if (l.empty() || l.rfind("*** ", 0) == 0 || l.rfind("-+- ", 0) == 0 || l.rfind("     ", 0) == 0 ||
        l == "No matches found.")
      continue;
    // The name ends at the first blank, so this works only for names shorter than their column: 15
    // characters for magic filenames, 30 for files. A longer one runs into the next field.
    names.push_back(l.substr(0, l.find(' ')));
  }
  return names;
}

TEST(SearchPass, MatchingRulesPerKind) {
  using Names = std::vector<std::string>;
  // Expected lists magic filenames first, then files in list order. WHAT ARCHIVER leaves out the
  // magic filename ARJ because its description, "Archiver", is compared as written, whereas the
  // file descriptions are matched without regard to case.
  const struct {
    SearchKind Kind;
    const char* Term;
    Names Expected;
  } cases[] = {
      // Magic filenames are tested as written: lower case never matches a term.
      {SearchKind::Prog, "ZMODEM", {}},
      {SearchKind::Prog, "ARJ", {"ARJ"}},
      // File names are upper-cased first.
      {SearchKind::Prog, "PKZ", {"pkz204g.exe"}},
      {SearchKind::Prog, "EXE", {"pkz204g.exe", "TOOL.EXE"}},
      {SearchKind::What, "LOWER", {}},
      {SearchKind::What, "ARCHIVER", {"pkz204g.exe"}},
      {SearchKind::What, "EDITOR", {"EDIT.ZIP"}},
      // KEY: name or description, each hit once.
      {SearchKind::Key, "ZIP", {"pkz204g.exe", "EDIT.ZIP"}},
      {SearchKind::Key, "ARJ", {"ARJ"}},
      {SearchKind::Keyword, "ZIP", {"EDIT.ZIP"}},
      {SearchKind::Keyword, "ARCHIVER", {"pkz204g.exe"}},
      {SearchKind::Keyword, "TOOL", {"TOOL.EXE"}},
      // No term: every magic filename and file; KEYWORD alone only descriptions
      // opening with a separator.
      {SearchKind::Prog, "", {"zmodem", "ARJ", "pkz204g.exe", "EDIT.ZIP", "TOOL.EXE"}},
      {SearchKind::What, "", {"zmodem", "ARJ", "pkz204g.exe", "EDIT.ZIP", "TOOL.EXE"}},
      {SearchKind::Keyword, "", {"TOOL.EXE"}},
  };
  for (const auto& c : cases) {
    // Every case gets a station of its own, so no result file is left over from the case before.
    SearchRun r({{"0118C011", Encode(MixedList())}}, {{c.Kind, c.Term}});
    EXPECT_EQ(HitNames(r.results[0]), c.Expected) << ResultHeading({c.Kind, c.Term});
    // HitNames would also be empty for a result with headings but no hits, so the whole file is
    // compared here.
    if (c.Expected.empty()) {
      EXPECT_EQ(r.results[0], NoMatchFile(ResultHeading({c.Kind, c.Term})));
    }
  }
}

TEST(SearchPass, ResultFileLayout) {
  ListSpec l;
  // The second name has 20 characters, more than the column of 15: it is neither cut nor set apart
  // from its description. NOPE does not match and must not appear.
  l.Magic = {{"ARJ", "Archiver by Jung"}, {"ARJ_MAGIC_NAME_OF_20", "long magic"}, {"NOPE", "x"}};
  // OTHER.EXE has no hit and "Empty" has no files, so neither leaves a trace, not even a section
  // heading.
  l.Sections = {{"Utilities",
                 {{"ARJ250.EXE", "202574", "930201", "ARJ archiver"}, {"OTHER.EXE", "1", "930201", "other"}}},
                {"Empty", {}},
                {"Archivers",
                 {{"A_VERY_LONG_FILE_NAME_FOR_ARJ_TESTS.ZIP", "12345678901", "990101", "arj sources"},
                  {"ARJ.TXT", "5", "9912", "Notes"}}}};
  SearchRun r({{"0118C011", Encode(l)}}, {{SearchKind::Key, "ARJ"}});
  // A file line is the name padded to 30, the date as yy/mm/dd and the length right-aligned in 10.
  // Longer values push the rest along instead of being cut. The date "9912" has no day and is not
  // padded for it: "99/12/" is followed directly by the ten characters of the length.
  EXPECT_EQ(r.results[0],
            ">>> Search result for: KEY ARJ\r\n"
            "\r\n"
            "*** Test BBS, 1:396/17, 555-123-4567\r\n"
            "\r\n"
            "-+- File Section: \"Magic\" filenames\r\n"
            "ARJ            Archiver by Jung\r\n"
            "ARJ_MAGIC_NAME_OF_20long magic\r\n"
            "\r\n"
            "-+- File Section: Utilities\r\n"
            "ARJ250.EXE                    93/02/01    202574\r\n"
            "     ARJ archiver\r\n"
            "\r\n"
            "-+- File Section: Archivers\r\n"
            "A_VERY_LONG_FILE_NAME_FOR_ARJ_TESTS.ZIP99/01/0112345678901\r\n"
            "     arj sources\r\n"
            "ARJ.TXT                       99/12/         5\r\n"
            "     Notes\r\n");
}

TEST(SearchPass, KeywordResultsHaveTheirOwnHeadingLine) {
  // One command with a hit and one without, in the same run: the second must get its own "no
  // match" file and nothing of the first.
  SearchRun r({{"0118C011", Encode(MixedList())}}, {{SearchKind::Keyword, "ZIP"}, {SearchKind::Keyword, "NOTHING"}});
  EXPECT_EQ(r.results[0],
            ">>> Search result for: KEYWORD ZIP\r\n\r\n*** Test BBS, 1:396/17, 555-123-4567\r\n\r\n"
            "-+- File Section: Utilities\r\n"
            "EDIT.ZIP                      94/01/01      1000\r\n     Editor (zip)\r\n");
  EXPECT_EQ(r.results[1], NoMatchFile(">>> Search result for: KEYWORD NOTHING"));
}

TEST(SearchPass, NodeHeadingShowsTheAddressInTheRequestersZone) {
  ListSpec l = MixedList();
  l.Address = "1:396/17";
  l.Akas = {"2:250/3", "2:250/4", "3:5/6.7"};
  l.Name = "My_BBS_Name";
  // Zone 1 is that of the main address. Zone 2 has two AKAs and the later one, 2:250/4, is shown.
  // Zone 3 shows its AKA with the point, and zone 4, which the node has no address in, falls back
  // to the main address.
  const std::pair<int16_t, const char*> cases[] = {
      {1, "1:396/17"}, {2, "2:250/4"}, {3, "3:5/6.7"}, {4, "1:396/17"}};
  for (auto [zone, address] : cases) {
    SearchRun r({{"0118C011", Encode(l)}}, {{SearchKind::Prog, "ARJ"}}, zone);
    EXPECT_EQ(BodyLines(r.results[0])[2], std::string("*** My BBS Name, ") + address + ", 555-123-4567")
        << zone;
  }
}

TEST(SearchPass, ResultFilesAreNumberedFromTheNewestCommand) {
  SearchRun r({{"0118C011", Encode(MixedList())}}, {{SearchKind::Prog, "ARJ"}, {SearchKind::What, "ARCHIVER"}});
  // PROG came first of the two commands and so has the higher number.
  EXPECT_EQ(BodyLines(r.s.dir.Read("tmp2.$$$"))[0], ">>> Search result for: PROG ARJ");
  EXPECT_EQ(BodyLines(r.s.dir.Read("tmp1.$$$"))[0], ">>> Search result for: WHAT ARCHIVER");
  // Two commands but one line: the list is scanned once for all of them.
  EXPECT_EQ(r.s.t.Lines(), std::vector<std::string>{"Scanning filelists\\0118C011.asf"});
}

TEST(SearchPass, EveryCommandGetsNoMatchesWithAnEmptyCatalogue) {
  // An empty term, which otherwise hits everything, also gets the "no match" file when there is no
  // list.
  SearchRun r({}, {{SearchKind::Prog, "A"}, {SearchKind::Keyword, "B"}, {SearchKind::Key, ""}});
  EXPECT_EQ(r.results, (std::vector<std::string>{NoMatchFile(">>> Search result for: PROG A"),
                                                 NoMatchFile(">>> Search result for: KEYWORD B"),
                                                 NoMatchFile(">>> Search result for: KEY ")}));
  EXPECT_TRUE(r.s.t.Lines().empty());
}

TEST(SearchPass, HitsInTwoListsGetTwoNodeHeadingsInCatalogueOrder) {
  ListSpec a = MixedList(), b = MixedList();
  b.Address = "2:280/100";
  b.Name = "Second";
  // The lists are written in the reverse of the order expected in the results, so the order has to
  // come from the catalogue.
  SearchRun r({{"02118064", Encode(b)}, {"0118C011", Encode(a)}}, {{SearchKind::Prog, "EDIT"}, {SearchKind::What, "EDITOR"}});
  // Both commands hit the same file in both lists, so their results differ only in the first line.
  // Each node heading brings its own empty line before it.
  const std::string expected =
      "\r\n*** Test BBS, 1:396/17, 555-123-4567\r\n\r\n-+- File Section: Utilities\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n     Editor (zip)\r\n"
      "\r\n*** Second, 2:280/100, 555-123-4567\r\n\r\n-+- File Section: Utilities\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n     Editor (zip)\r\n";
  // The same file hit by two commands is in both results.
  EXPECT_EQ(r.results[0], ">>> Search result for: PROG EDIT\r\n" + expected);
  EXPECT_EQ(r.results[1], ">>> Search result for: WHAT EDITOR\r\n" + expected);
  EXPECT_EQ(r.s.t.Lines(), (std::vector<std::string>{"Scanning filelists\\0118C011.asf",
                                                     "Scanning filelists\\02118064.asf"}));
}

TEST(SearchPass, LargeResultsAreCompleteAndReplaceAnOldFile) {
  ListSpec l;
  l.Sections = {{"Many", {}}};
  std::string expected = ">>> Search result for: PROG \r\n\r\n*** Test BBS, 1:396/17, 555-123-4567\r\n"
                         "\r\n-+- File Section: Many\r\n";
  for (int i = 0; i < 3000; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    l.Sections[0].Files.push_back({name, std::to_string(i), "930201", "file " + std::to_string(i)});
    // Builds the line by the column widths. For i = 42, "F42.ZIP" has 7 characters and gets 23
    // blanks, then comes the date, then 8 blanks and "42". Names must stay within 30 characters,
    // or the unsigned subtraction would wrap around.
    expected += name + std::string(30 - name.size(), ' ') + "93/02/01" +
                std::string(10 - std::to_string(i).size(), ' ') + std::to_string(i) + "\r\n     file " +
                std::to_string(i) + "\r\n";
  }
  // The empty term hits all 3000 files and NONE hits none, which gives the largest and the
  // smallest result in one run.
  SearchRun r({{"0118C011", Encode(l)}}, {{SearchKind::Prog, ""}, {SearchKind::Prog, "NONE"}});
  EXPECT_EQ(r.results[0], expected);
  // Again, over result files left from an earlier run and larger than the new ones.
  r.s.dir.Write("tmp2.$$$", std::string(expected.size() * 2, 'x'));
  // Filled with 'x' to twice the size of the large result, so that any part of an old file that
  // survived would show up in the comparison.
  r.s.dir.Write("tmp1.$$$", std::string(expected.size() * 2, 'x'));
  RunSearchPass(r.s.run(), r.request, BuildFileListCatalogue(r.s.run().disk, "filelists"));
  EXPECT_EQ(r.s.dir.Read("tmp2.$$$"), expected);
  EXPECT_EQ(r.s.dir.Read("tmp1.$$$"), NoMatchFile(">>> Search result for: PROG NONE"));
}

TEST(SearchPass, ManyCommandsWithHitsGiveTheSameFilesAsOneCommand) {
  // Enough buffered hits over all commands to force repeated writing out.
  ListSpec l;
  l.Sections = {{"S", {}}};
  // Each hit takes 257 bytes in a result, a file line of 50 and a description line of 207. That is
  // about 100 KB for a command and about 30 MB for the 300 equal commands below.
  for (int i = 0; i < 400; ++i)
    l.Sections[0].Files.push_back({"FILE" + std::to_string(i) + ".ZIP", "1", "930201", std::string(200, 'd')});
  std::vector<std::pair<std::string, std::string>> lists = {{"0118C011", Encode(l)}};
  SearchRun single(lists, {{SearchKind::Key, "ZIP"}});
  std::vector<SearchEntry> many(300, SearchEntry{SearchKind::Key, "ZIP"});
  // One command with other hits, so that text written to the wrong result file would be noticed.
  many.push_back({SearchKind::Prog, "FILE39"});
  SearchRun r(lists, many);
  // ASSERT stops at the first difference; otherwise up to 300 large files could be printed.
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(r.results[i], single.results[0]) << i;
  // FILE39 is found as a part of the name, so it hits FILE39.ZIP and the ten from FILE390.ZIP to
  // FILE399.ZIP.
  EXPECT_EQ(HitNames(r.results[300]),
            (std::vector<std::string>{"FILE39.ZIP", "FILE390.ZIP", "FILE391.ZIP", "FILE392.ZIP", "FILE393.ZIP",
                                      "FILE394.ZIP", "FILE395.ZIP", "FILE396.ZIP", "FILE397.ZIP",
                                      "FILE398.ZIP", "FILE399.ZIP"}));
}

TEST(SearchPass, MagicAndFirstSectionHitsGetBothSectionHeadings) {
  ListSpec l;
  l.Magic = {{"ARJ", "Archiver"}};
  // The hit lies in the second section, behind one without files, so the heading must name
  // "Utilities" and come after the magic filenames.
  l.Sections = {{"Empty first", {}}, {"Utilities", {{"ARJ.EXE", "1", "930101", "arj"}}}};
  SearchRun r({{"0118C011", Encode(l)}}, {{SearchKind::Key, "ARJ"}});
  EXPECT_EQ(BodyLines(r.results[0]),
            (std::vector<std::string>{">>> Search result for: KEY ARJ", "", "*** Test BBS, 1:396/17, 555-123-4567",
                                      "", "-+- File Section: \"Magic\" filenames", "ARJ            Archiver", "",
                                      "-+- File Section: Utilities",
                                      "ARJ.EXE                       93/01/01         1", "     arj"}));
}

TEST(SearchPass, ReadsListsThatDoNotFollowTheUsualOrder) {
  // Magic filenames and no section: read to the end. A magic filename without
  // its description line gets none, not the one of the magic filename before.
  std::string magicOnly = EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:2/3"}, {LineName, "N"},
                                      {LinePhone, "5"}, {LineMagicName, "ZIP0"}, {LineMagicDescription, "zero"},
                                      {LineMagicName, "ZIPA"}, {LineMagicName, "ZIPB"},
                                      {LineMagicDescription, "b"}});
  // Files after the telephone without a section line: no hits.
  std::string noSection = EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:2/4"}, {LineName, "N"},
                                      {LinePhone, "5"}, {LineFileName, "ZIPC"}, {LineFileLength, "1"},
                                      {LineFileDate, "930101"}, {LineDescription, "d"}});
  // A truncated entry at the end of the list still counts with what it has.
  std::string truncated = EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:2/5"}, {LineName, "N"},
                                      {LinePhone, "5"}, {LineSection, "S"}, {LineFileName, "ZIPD"}});
  // No address and no name line: the node is named by its ListName, and the
  // name of the list before is not carried over.
  std::string noHeader = EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LinePhone, "555"}, {LineSection, "S"},
                                     {LineFileName, "A.ZIP"}, {LineFileLength, "1"}, {LineFileDate, "930101"},
                                     {LineDescription, "d"}});
  SearchRun r({{"01002002", magicOnly}, {"01002003", noSection}, {"01002005", truncated}, {"01002009", noHeader}},
              {{SearchKind::Prog, ""}});
  // The list without a section gets no node heading at all. ZIPD has no date, length or
  // description: what remains is the two slashes, ten blanks and a line of five blanks. The last
  // list has an empty name, and its address comes from the ListName 01002009, split into 01, 002
  // and 009, giving 1:2/9.
  EXPECT_EQ(r.results[0],
            ">>> Search result for: PROG \r\n"
            "\r\n*** N, 1:2/3, 5\r\n\r\n-+- File Section: \"Magic\" filenames\r\n"
            "ZIP0           zero\r\nZIPA           \r\nZIPB           b\r\n"
            "\r\n*** N, 1:2/5, 5\r\n\r\n-+- File Section: S\r\n"
            "ZIPD                          //          \r\n     \r\n"
            "\r\n*** , 1:2/9, 555\r\n\r\n-+- File Section: S\r\n"
            "A.ZIP                         93/01/01         1\r\n     d\r\n");
}

TEST(SearchPass, LongValuesAreCutAndCodeBytesAreNeverTakenForLineEnds) {
  // 304 characters, more than the 255 that are kept of a value.
  const std::string longDescription = "ZIP " + std::string(300, 'x');
  // The description line's code is the LF byte and the AKA line's the CR
  // byte; a line may also end with CR alone.
  std::string bytes = EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:396/17"}}) +
                      "\r2:5/6\r\n" +
                      EncodeList({{LineName, "N"}, {LinePhone, "5"}, {LineSection, "S"},
                                  {LineFileName, "LONG.ZIP"}, {LineFileLength, "1"}, {LineFileDate, "930101"},
                                  {LineDescription, longDescription}, {LineFileName, "NEXT.ZIP"},
                                  {LineFileLength, "2"}, {LineFileDate, "930101"}, {LineDescription, "zip"}});
  // The requester is in zone 2, so the node heading shows the AKA only if its line, which begins
  // with the CR byte, was read as a line.
  SearchRun r({{"0118C011", bytes}}, {{SearchKind::Keyword, "ZIP"}}, 2);
  std::vector<std::string> lines = BodyLines(r.results[0]);
  // Checked with ASSERT because the lines below are accessed by index.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "*** N, 2:5/6, 5");
  EXPECT_EQ(lines[6], "     " + longDescription.substr(0, 255));
  // The entry after the cut description is read as usual: the characters beyond 255 are dropped
  // and not taken for a new line.
  EXPECT_EQ(lines[7].substr(0, 8), "NEXT.ZIP");
  EXPECT_EQ(lines[8], "     zip");
}

TEST(ServeRequest, NulBytesOfAListDoNotCutTheReply) {
  // A NUL byte ends the text of a stored message: one copied from a list
  // would hide the rest of the reply, closing lines included, from the
  // requester. The list is still searched as written.
  ListSpec l;
  // The length is given because a string made from the literal alone would end at the NUL.
  l.Name = std::string("Nul\0BBS", 7);
  l.Magic = {{std::string("ARJ\0", 4), std::string("by\0Jung", 7)}};
  l.Sections = {{std::string("Ut\0ls", 5), {{"ARJ.EXE", "1", "930101", std::string("arj\0x", 5)}}}};
  StationRun s;
  s.dir.Write("filelists/0118C011.asf", Encode(l));
  InboundRequest request;
  request.OrigAddress = ParseAddress("1:100/5");
  request.DestAddress = ParseAddress("1:396/1");
  request.SearchList = {{SearchKind::Prog, "ARJ"}};
  // Goes through the whole service, as the stored reply is what matters here and not the result
  // file alone.
  ServeRequest(s.run(), request, BuildFileListCatalogue(s.t.disk, "filelists"));
  std::string text = LoadMessage(s.dir, "netmail/1.msg").Text;
  // Each NUL becomes one '?', so lengths and columns stay the same: "ARJ?" is padded with 11
  // blanks to 15.
  EXPECT_EQ(ReplyContent(text),
            ">>> Search result for: PROG ARJ\r\n"
            "\r\n*** Nul?BBS, 1:396/17, 555-123-4567\r\n"
            "\r\n-+- File Section: \"Magic\" filenames\r\n"
            "ARJ?           by?Jung\r\n"
            "\r\n-+- File Section: Ut?ls\r\n"
            "ARJ.EXE                       93/01/01         1\r\n"
            "     arj?x\r\n"
            "\r\n\r\n"     // the two line ends after every result
            "\r\n");         // the empty line before the closing lines
  // find returns the first NUL, so its place three bytes from the end shows that there is none
  // earlier in the text.
  EXPECT_EQ(text.find('\0'), text.size() - 3);  // only the closing NUL
}

TEST(SearchPass, AnUnreadableListEndsTheRun) {
  FaultyStationRun s;
  s.dir.Write("filelists/0118C011.asf", Encode(MixedList()));
  InboundRequest request;
  request.OrigAddress = ParseAddress("1:100/5");
  request.SearchList = {{SearchKind::Prog, "X"}};
  // Armed before the pass runs, for reads of this list.
  s.disk.FailOn(FaultyDisk::kRead, "0118C011", Code(DosCode::ReadFault));
  try {
    RunSearchPass(s.run, request, BuildFileListCatalogue(s.disk, "filelists"));
    // Reached only if the pass returns normally, which would mean the failed read was passed over.
    FAIL() << "no error";
  } catch (const DosError& e) {
    // The error must arrive with the code of the failed read, not replaced by another.
    EXPECT_EQ(e.Code, Code(DosCode::ReadFault));
  }
}

}  // namespace
}  // namespace zlx::test
