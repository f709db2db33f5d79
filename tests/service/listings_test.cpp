// The listing commands written into a reply: nodes, zones, magic filenames,
// sections and AKAs, with their layouts, look-ups and line counts.
#include "service/listings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/config.h"
#include "core/posix_disk.h"
#include "core/text.h"
#include "filelists/format.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::EncodeList;
using test::ListLine;
using test::TempDir;

// A real disk that remembers every path the server looked at or opened.
class RecordingDisk : public test::FaultyDisk {
 public:
  using FaultyDisk::FaultyDisk;
  int Probe(const std::string& path) override {
    Touched.push_back(path);
    return FaultyDisk::Probe(path);
  }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override {
    Touched.push_back(path);
    return FaultyDisk::OpenRead(path);
  }
  std::optional<DosDateTime> GetStamp(const std::string& path) override {
    Touched.push_back(path);
    return FaultyDisk::GetStamp(path);
  }
  std::vector<std::string> Touched;
};

// What a block wrote into its reply, and how far it raised the line budget.
struct Block {
  std::vector<std::string> Lines;
  int Budget = 0;
};

// A station with zones 1 and 2 configured and a request from requester.
struct Station {
  explicit Station(NodeAddress requester = {1, 100, 5, 0}) {
    test::BuildStation(dir, {"ZONE 1 North America\r\nZONE 2 Europe\r\n"});
    ReadConfigFile(disk, console, run.config, run.zones);
    request.FromName = "Joe User";
    request.OrigAddress = requester;
    request.DestAddress = {1, 396, 1, 0};
  }

  // Files a list for address under its list name, dated 5 April 2003.
  void AddList(const NodeAddress& address, const std::vector<ListLine>& lines,
               DosDateTime date = {2003, 4, 5, 12, 0, 0}) {
    AddListBytes("filelists/" + MakeListName(address) + ".asf", EncodeList(lines), date);
  }
  void AddListBytes(const std::string& name, const std::string& bytes, DosDateTime date = {2003, 4, 5, 12, 0, 0}) {
    dir.Write(name, bytes);
    dir.SetDate(name, date);
  }
  FileListCatalogue Catalogue() { return BuildFileListCatalogue(disk, run.config.FileListPath); }

  // Runs one block into a fresh reply and reads back what it wrote between
  // the kludge lines and the reply's own closing lines.
  Block Serve(const std::function<void(ReplyWriter&)>& block) {
    ReplyWriter reply(run, request);
    block(reply);
    Block out{{}, reply.LineBudget};
    reply.Finish();
    test::StoredMessage m = test::LoadMessage(dir, "netmail/" + std::to_string(reply.Number()) + ".msg");
    for (const std::string& line : test::BodyLines(m.Text)) {
      if (line.rfind("--- ", 0) == 0) break;
      if (!line.empty() && line[0] == '\x01') continue;
      out.Lines.push_back(line);
    }
    if (!out.Lines.empty()) out.Lines.pop_back();  // the empty line that ends every reply
    return out;
  }
  Block Nodes() {
    FileListCatalogue c = Catalogue();
    return Serve([&](ReplyWriter& r) { ListNodesBlock(run, r, request, c); });
  }
  Block Zones() {
    FileListCatalogue c = Catalogue();
    return Serve([&](ReplyWriter& r) { ZonesBlock(run, r, c); });
  }
  Block Magic(const std::string& arg) {
    return Serve([&](ReplyWriter& r) { ListMagicBlock(run, r, request, arg); });
  }
  Block Sections(const std::string& arg) {
    return Serve([&](ReplyWriter& r) { ListSectionsBlock(run, r, request, arg); });
  }
  Block Akas(const std::string& arg) {
    FileListCatalogue c = Catalogue();
    return Serve([&](ReplyWriter& r) { ListAkaBlock(run, r, request, c, arg); });
  }
  bool TouchedName(const std::string& part) const {
    for (const std::string& p : disk.Touched)
      if (p.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir;
  RealDisk real{dir.Path()};
  RecordingDisk disk{real};
  FixedClock clock{DosDateTime{2026, 12, 22, 10, 30, 0}};
  std::ostringstream console;
  Run run{disk, clock, console};
  InboundRequest request;
};

// A well-formed list: given AKA lines, magic pairs and sections (each section
// holding one file entry).
std::vector<ListLine> MakeList(const std::string& address, const std::string& name,
                               const std::vector<std::string>& akas,
                               const std::vector<std::pair<std::string, std::string>>& magics,
                               const std::vector<std::string>& sections) {
  std::vector<ListLine> lines{{LineOs, "A"}, {LineHeader, "ZanList file list"}, {LineAddress, address}};
  for (const std::string& a : akas) lines.push_back({LineAka, a});
  lines.push_back({LineName, name});
  lines.push_back({LinePhone, "555-123-4567"});
  for (const auto& [m, d] : magics) {
    lines.push_back({LineMagicName, m});
    lines.push_back({LineMagicDescription, d});
  }
  for (const std::string& s : sections) {
    lines.push_back({LineSection, s});
    lines.push_back({LineFileName, "PKZ204G.EXE"});
    lines.push_back({LineFileLength, "202574"});
    lines.push_back({LineFileDate, "930201"});
    lines.push_back({LineDescription, "PKZIP archiver"});
  }
  return lines;
}

using Lines = std::vector<std::string>;

// One argument to a listing command, the block it gives and its line count.
struct ArgCase {
  std::string argument;
  Lines expected;
  int budget;
};

// Runs each case on a fresh station from requester, filled by fill.
void CheckArgCases(const std::vector<ArgCase>& cases, NodeAddress requester, void (*fill)(Station&),
                   Block (Station::*block)(const std::string&)) {
  for (const ArgCase& c : cases) {
    Station s(requester);
    fill(s);
    Block b = (s.*block)(c.argument);
    EXPECT_EQ(b.Lines, c.expected) << c.argument;
    EXPECT_EQ(b.Budget, c.budget) << c.argument;
  }
}

const std::string kName40 = "Forty_Character_Name_Of_A_BBS_0123456789";   // 40 characters
const std::string kName45 = "Forty_Five_Character_Name_Of_A_BBS_0123456789";  // 45 characters

// Three nodes: 1:105/42 with two zone-2 AKAs, 1:396/17 without AKA, 3:10/1
// with a zone-2 AKA of 16 characters.
void AddNodeLists(Station& s) {
  ASSERT_EQ(kName40.size(), 40u);
  ASSERT_EQ(kName45.size(), 45u);
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", kName40, {"2:280/5", "2:280/6"}, {}, {"Files"}));
  s.AddList({1, 396, 17, 0}, MakeList("1:396/17", kName45, {}, {}, {"Files"}), {1999, 12, 31, 23, 0, 0});
  s.AddList({3, 10, 1, 0}, MakeList("3:10/1", "Tiny_Board", {"2:32000/32000.55"}, {}, {"Files"}),
            {2026, 1, 2, 8, 0, 0});
}

TEST(ListNodes, ColumnsDatesAndRequesterZone) {
  struct Case {
    NodeAddress requester;
    Lines expected;
  } cases[] = {
      {{1, 100, 5, 0},
       {">>> Nodes with file lists at this location:",
        "1:105/42        " + kName40 + " 03/04/05  AKAs: 2",
        "1:396/17        " + kName45.substr(0, 40) + "99/12/31  AKAs: 0",
        "3:10/1          Tiny_Board                               26/01/02  AKAs: 1", ""}},
      // A zone-2 requester sees the zone-2 AKA written last in the list, and
      // an address of 16 characters is followed directly by the name.
      {{2, 250, 10, 0},
       {">>> Nodes with file lists at this location:",
        "2:280/6         " + kName40 + " 03/04/05  AKAs: 2",
        "1:396/17        " + kName45.substr(0, 40) + "99/12/31  AKAs: 0",
        "2:32000/32000.55Tiny_Board                               26/01/02  AKAs: 1", ""}},
  };
  for (const Case& c : cases) {
    Station s(c.requester);
    AddNodeLists(s);
    Block b = s.Nodes();
    EXPECT_EQ(b.Lines, c.expected) << AddressText(c.requester);
    EXPECT_EQ(b.Budget, 5);
  }
}

TEST(ListNodes, NoListsGivesHeadingAndEmptyLine) {
  Station s;
  Block b = s.Nodes();
  EXPECT_EQ(b.Lines, (Lines{">>> Nodes with file lists at this location:", ""}));
  EXPECT_EQ(b.Budget, 2);
}

const Lines kZonesHeading = {">>> List of zones with file listings at this location:",
                             "ZONE  ZONE DESCRIPTION     NODES"};

Lines WithZonesHeading(const Lines& rows) {
  Lines all = kZonesHeading;
  all.insert(all.end(), rows.begin(), rows.end());
  all.push_back("");
  return all;
}

TEST(Zones, CountsEveryAddressAndAddsUnknownZones) {
  Station s;
  // Zone 1: 1:105/42, its AKA 1:105/43 and 1:396/17; zone 3: 3:10/1 only.
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "A", {"1:105/43"}, {}, {"Files"}));
  s.AddList({1, 396, 17, 0}, MakeList("1:396/17", "B", {}, {}, {"Files"}));
  s.AddList({3, 10, 1, 0}, MakeList("3:10/1", "C", {}, {}, {"Files"}));
  const Lines expected = WithZonesHeading({
      "   1  North America            3",
      "   2  Europe                   0",
      "   3  Unknown                  1",
  });
  Block first = s.Zones();
  EXPECT_EQ(first.Lines, expected);
  EXPECT_EQ(first.Budget, 5);
  // The added zone stays; a second request counts afresh, not on top.
  Block second = s.Zones();
  EXPECT_EQ(second.Lines, expected);
  EXPECT_EQ(second.Budget, 5);
  ASSERT_EQ(s.run.zones.size(), 3u);
  EXPECT_EQ(s.run.zones[2].Description, "Unknown");
}

// A list that names its own address as an AKA (zanlist once wrote that)
// is still one node: counted twice, the zone's figure was wrong.
TEST(Zones, AnAkaEqualToTheListsOwnAddressCountsOnce) {
  Station s;
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "A", {"1:105/42", "1:105/43"}, {}, {"Files"}));
  EXPECT_EQ(s.Zones().Lines, WithZonesHeading({
                                 "   1  North America            2",
                                 "   2  Europe                   0",
                             }));
}

TEST(Zones, WideColumnsAndZonesOnlyNamedByAkas) {
  Station s;
  AddZoneEntry(s.run.zones, "12345", "A description longer than twenty");
  // The AKAs in zones 4 and 2 count as well; zone 4 is unknown.
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "A", {"4:1/1", "2:280/5"}, {}, {"Files"}));
  Block b = s.Zones();
  EXPECT_EQ(b.Lines, WithZonesHeading({
                         "   1  North America            1",
                         "   2  Europe                   1",
                         "   4  Unknown                  1",
                         "12345  A description longer than twenty    0",
                     }));
  EXPECT_EQ(b.Budget, 6);
}

// Zones named only by AKAs go in zone order, each after every zone that
// sorts with it (zone 0 sorts last, with 32767, in the order first met),
// and an address counts however many AKA lines a list repeats it in; a
// count past 32767 is shown whole (member lists can name that many nodes).
TEST(Zones, UnknownZonesInOrderAndCountsOfManyAkas) {
  Station s;
  std::vector<std::string> akas = {"32767:1/1", "5:1/1", "0:1/1", "-3:1/1", "5:1/2", "2:1/1"};
  for (int i = 0; i < 40000; ++i) akas.push_back("7:1/" + std::to_string(i % 30000));
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "A", akas, {}, {"Files"}));
  s.AddList({1, 105, 43, 0}, MakeList("1:105/43", "B", {"0:2/2", "6:1/1"}, {}, {"Files"}));
  Block b = s.Zones();
  EXPECT_EQ(b.Lines, WithZonesHeading({
                         "  -3  Unknown                  1",
                         "   1  North America            2",
                         "   2  Europe                   1",
                         "   5  Unknown                  2",
                         "   6  Unknown                  1",
                         "   7  Unknown              40000",
                         "32767  Unknown                  1",
                         "   0  Unknown                  2",
                     }));
}

// Lists of 2:280/100 (two magic names at the column edge), 2:250/100 and
// 1:105/42 (no magic name), for a requester in 2:250.
void AddMagicLists(Station& s) {
  s.AddList({2, 280, 100, 0}, MakeList("2:280/100", "Magic_Board", {"1:1/1"},
                                       {{"abcdefghij", "Ten letters"}, {"Abcdefghijk", "Eleven letters"}},
                                       {"Files"}));
  s.AddList({2, 250, 100, 0}, MakeList("2:250/100", "Local_Board", {}, {{"files", "All files"}}, {"Files"}));
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "Plain_Board", {}, {}, {"Files"}));
}

// A LISTMAGIC or LISTSECTIONS block: heading, empty line, body, two empty lines.
Lines NodeBlock(const std::string& heading, const Lines& body) {
  Lines all{heading, ""};
  all.insert(all.end(), body.begin(), body.end());
  all.push_back("");
  all.push_back("");
  return all;
}
Lines MagicBlock(const std::string& at, const Lines& body) {
  return NodeBlock(">>> List of Magic Filenames at " + at + ":", body);
}

TEST(ListMagic, Cases) {
  const std::vector<ArgCase> cases = {
      {"280/100",
       MagicBlock("2:280/100", {"Magic_Board, 555-123-4567", "ABCDEFGHIJ Ten letters", "ABCDEFGHIJKEleven letters"}),
       3},
      {"100", MagicBlock("2:250/100", {"Local_Board, 555-123-4567", "FILES      All files"}), 2},
      {"2:250/100", MagicBlock("2:250/100", {"Local_Board, 555-123-4567", "FILES      All files"}), 2},
      {"", MagicBlock("", {"Unresolvable node address - "}), 0},
      {"1:2345/678901", MagicBlock("1:2345/678901", {"Unresolvable node address - 1:2345/678901"}), 0},
      {"1:999/9", MagicBlock("1:999/9", {"No file lists for 1:999/9 at this site."}), 0},
      {"1:105/42", MagicBlock("1:105/42", {"Plain_Board, 555-123-4567", "No Magic Filenames at this node"}), 1},
  };
  CheckArgCases(cases, {2, 250, 10, 0}, AddMagicLists, &Station::Magic);
}

TEST(ListMagic, FoundThroughAkaFile) {
  Station s({2, 250, 10, 0});
  AddMagicLists(s);
  s.dir.Write("zandrlox.aka", "2:250/100 2:250/7\r\n");
  Block b = s.Magic("7");
  EXPECT_EQ(b.Lines, MagicBlock("2:250/7", {"Local_Board, 555-123-4567", "FILES      All files"}));
  // The AKA file is searched for the address as it reads, so a leading zero
  // typed in the node number still finds it; the heading keeps what was typed.
  EXPECT_EQ(s.Magic("2:250/07").Lines,
            MagicBlock("2:250/07", {"Local_Board, 555-123-4567", "FILES      All files"}));
}

// 1:105/42 with two sections, 1:396/17 without any (a list that ends after
// its telephone), and the AKA file naming 2:280/5 as an AKA of 1:105/42.
void AddSectionLists(Station& s) {
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "Section_Board", {"2:280/5"}, {{"FILES", "All"}},
                                      {"Utilities", "Games"}));
  s.AddList({1, 396, 17, 0}, MakeList("1:396/17", "Empty_Board", {}, {}, {}));
  s.dir.Write("zandrlox.aka", "1:105/42 2:280/5\r\n");
}

Lines SectionBlock(const std::string& at, const Lines& body) {
  return NodeBlock(">>> List of File Sections at " + at + ":", body);
}

TEST(ListSections, Cases) {
  const Lines sections{"Section_Board, 555-123-4567", "     Utilities", "     Games"};
  const std::vector<ArgCase> cases = {
      {"1:105/42", SectionBlock("1:105/42", sections), 7},
      // Through the AKA file: the heading keeps the address asked for.
      {"2:280/5", SectionBlock("2:280/5", sections), 7},
      {"280/5", SectionBlock("2:280/5", sections), 7},
      // LISTSECTIONS searches the AKA file for the text as typed, which is
      // not how the AKA is written there.
      {"2:280/05", SectionBlock("2:280/05", {"No file lists for 2:280/05 at this site."}), 4},
      {"1:396/17", SectionBlock("1:396/17", {"Empty_Board, 555-123-4567", "No File Sections at this node"}), 5},
      {"1:999/9", SectionBlock("1:999/9", {"No file lists for 1:999/9 at this site."}), 4},
      {"", SectionBlock("", {"Unresolvable node address - "}), 4},
      {"1:2345/678901", SectionBlock("1:2345/678901", {"Unresolvable node address - 1:2345/678901"}), 4},
  };
  CheckArgCases(cases, {2, 250, 10, 0}, AddSectionLists, &Station::Sections);
}

// 1:105/42 with the AKA lines 1:105/43 then 2:280/5; 1:396/17 without AKA,
// stored under a lower-case name; the AKA file knows 2:280/5.
void AddAkaLists(Station& s) {
  s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "Aka_Board", {"1:105/43", "2:280/5"}, {}, {"Files"}));
  s.AddListBytes("filelists/0118c011.asf", EncodeList(MakeList("1:396/17", "Lone_Board", {}, {}, {"Files"})));
  s.dir.Write("zandrlox.aka", "1:105/42 2:280/5\r\n1:105/42 1:105/43\r\n");
}

TEST(ListAka, AllNodes) {
  Station s({1, 105, 10, 0});
  AddAkaLists(s);
  Block b = s.Akas("");
  EXPECT_EQ(b.Lines, (Lines{">>> AKA list for all nodes:", "",
                            "Aka_Board", "Primary Address: 1:105/42", "AKAs: 2:280/5, 1:105/43.", "",
                            "Lone_Board", "Primary Address: 1:396/17", "AKAs: none.", ""}));
  EXPECT_EQ(b.Budget, 10);
}

TEST(ListAka, OneNode) {
  const Lines akaBoard{"Aka_Board", "Primary Address: 1:105/42", "AKAs: 2:280/5, 1:105/43."};
  auto block = [](const std::string& at, const Lines& body) {
    Lines all{">>> AKA list for: " + at, ""};
    all.insert(all.end(), body.begin(), body.end());
    all.push_back("");
    return all;
  };
  const std::vector<ArgCase> cases = {
      {"1:105/42", block("1:105/42", akaBoard), 6},
      // An AKA found through the AKA file shows its primary.
      {"2:280/5", block("2:280/5", akaBoard), 6},
      {"43", block("1:105/43", akaBoard), 6},
      // Searched in the AKA file as the address reads, not as typed.
      {"2:280/05", block("2:280/05", akaBoard), 6},
      {"1:396/17", block("1:396/17", {"Lone_Board", "Primary Address: 1:396/17", "AKAs: none."}), 6},
      {"1:999/9", block("1:999/9", {"Node does not have file list here.", ""}), 6},
      // The unresolvable line shows the address as it was read, not as typed.
      {"1:2345/678901", block("1:2345/678901", {"Unresolvable node address - 1:2345/23541", ""}), 8},
  };
  CheckArgCases(cases, {1, 105, 10, 0}, AddAkaLists, &Station::Akas);
}

// An address with a negative part, typed or found as a primary in the AKA
// file, never names a file: its hex field would hold characters such as "/".
TEST(Listings, NegativeAddressNamesNoFile) {
  for (const std::string argument : {"1:-5/3", "1:5/-3", "2:280/7"}) {  // 2:280/7: primary 1:-5/3
    SCOPED_TRACE(argument);
    const std::string line = "Unresolvable node address - " + argument;
    Station s({2, 250, 10, 0});
    AddSectionLists(s);
    s.dir.Write("zandrlox.aka", "1:-5/3 2:280/7\r\n");
    EXPECT_EQ(s.Magic(argument).Lines, MagicBlock(argument, {line}));
    EXPECT_EQ(s.Sections(argument).Lines, SectionBlock(argument, {line}));
    Block aka = s.Akas(argument);
    EXPECT_EQ(aka.Lines, (Lines{">>> AKA list for: " + argument, "", line, "", ""}));
    EXPECT_EQ(aka.Budget, 8);
    EXPECT_FALSE(s.TouchedName(MakeListName({1, -5, 3, 0})));
    EXPECT_FALSE(s.TouchedName(MakeListName({1, 5, -3, 0})));
  }
}

// A list whose name decodes to a negative zone is listed by LISTAKA as
// unresolvable: the name its address would give is never looked at, even
// though here it happens to be the list's own name.
TEST(ListAka, AllNodesWithANegativeListName) {
  Station s;
  s.AddListBytes("filelists/0-000001.asf", EncodeList(MakeList("1:105/42", "Odd_Board", {}, {}, {"Files"})));
  s.AddList({1, 396, 17, 0}, MakeList("1:396/17", "Lone_Board", {}, {}, {"Files"}));
  Block b = s.Akas("");
  // "0-000001" is no list's name: it is not catalogued at all.
  EXPECT_EQ(b.Lines, (Lines{">>> AKA list for all nodes:", "", "Lone_Board", "Primary Address: 1:396/17",
                            "AKAs: none.", ""}));
  EXPECT_EQ(b.Budget, 6);
  EXPECT_FALSE(s.TouchedName("0-000001.ASF"));
}

// Every block reads a list cut off anywhere to its end without fault, and
// what it shows comes from the lines that are there.
TEST(Listings, TruncatedListsEndEveryLoop) {
  const std::string full =
      EncodeList(MakeList("1:105/42", "Cut_Board", {"2:280/5"}, {{"FILES", "All files"}}, {"Utilities"}));
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    Station s({2, 250, 10, 0});
    s.AddListBytes("filelists/0106902A.asf", full.substr(0, cut));
    const std::string block[] = {">>> Nodes with file lists at this location:",
                                 ">>> List of zones with file listings at this location:",
                                 ">>> List of Magic Filenames at 1:105/42:", ">>> List of File Sections at 1:105/42:",
                                 ">>> AKA list for: 1:105/42"};
    EXPECT_EQ(s.Nodes().Lines.at(0), block[0]);
    EXPECT_EQ(s.Zones().Lines.at(0), block[1]);
    EXPECT_EQ(s.Magic("1:105/42").Lines.at(0), block[2]);
    EXPECT_EQ(s.Sections("1:105/42").Lines.at(0), block[3]);
    EXPECT_EQ(s.Akas("1:105/42").Lines.at(0), block[4]);
  }
}

TEST(Listings, TruncatedListContents) {
  // Cut after the main address: no name, telephone, magic name or section.
  Station s({2, 250, 10, 0});
  s.AddListBytes("filelists/0106902A.asf",
                 EncodeList({{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:105/42"}, {LineAka, "2:280/5"}}));
  EXPECT_EQ(s.Nodes().Lines.at(1), "2:280/5                                                  03/04/05  AKAs: 1");
  EXPECT_EQ(s.Magic("1:105/42").Lines, MagicBlock("1:105/42", {", ", "No Magic Filenames at this node"}));
  EXPECT_EQ(s.Sections("1:105/42").Lines, SectionBlock("1:105/42", {", ", "No File Sections at this node"}));
  EXPECT_EQ(s.Akas("1:105/42").Lines,
            (Lines{">>> AKA list for: 1:105/42", "", "", "Primary Address: 1:105/42", "AKAs: 2:280/5.", ""}));
  Block zones = s.Zones();
  EXPECT_EQ(zones.Lines.at(2), "   1  North America            1");
  EXPECT_EQ(zones.Lines.at(3), "   2  Europe                   1");
}

TEST(Listings, ListEndsAtCtrlZAndAfterMagicName) {
  Station s({2, 250, 10, 0});
  // A magic name as the last line: its description is empty.
  s.AddList({1, 105, 42, 0}, {{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:105/42"}, {LineName, "N"},
                              {LinePhone, "555-123-4567"}, {LineMagicName, "files"}});
  EXPECT_EQ(s.Magic("1:105/42").Lines, MagicBlock("1:105/42", {"N, 555-123-4567", "FILES      "}));
  // Nothing after a Ctrl-Z belongs to the list.
  std::string bytes = EncodeList(MakeList("1:396/17", "Z_Board", {}, {}, {"Before"}));
  bytes += "\x1a" + EncodeList({{LineSection, "After"}, {LineAka, "2:1/1"}});
  s.AddListBytes("filelists/0118C011.asf", bytes);
  EXPECT_EQ(s.Sections("1:396/17").Lines, SectionBlock("1:396/17", {"Z_Board, 555-123-4567", "     Before"}));
}

// The messages of a reply, in number order: each one's body lines between
// its kludges and its tear line.
std::vector<Lines> ReplyParts(const TempDir& dir) {
  std::vector<std::pair<int, Lines>> parts;
  for (const std::string& name : dir.List("netmail")) {
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    parts.emplace_back(std::stoi(name), test::BodyText(test::LoadMessage(dir, "netmail/" + name)));
  }
  std::sort(parts.begin(), parts.end());
  std::vector<Lines> out;
  for (auto& [number, lines] : parts) out.push_back(std::move(lines));
  return out;
}

// A block of any size is continued inside it as copied results are: no
// message holds more lines than the continuation rule lets through, with
// "CONTINUED..." and its two empty lines and the few lines a block counts
// only after it has written them (LISTAKA's name and primary address); no
// line is longer than a value's 255 bytes and a section's indent; and
// MaxReply cuts the reply.
TEST(Listings, LongBlocksAreContinuedAndCut) {
  constexpr std::size_t kMostLines = kLineBudgetLimit + 1 + 3 + 3;
  std::vector<ListLine> sectioned{{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:396/17"},
                                  {LineName, "Big_Board"}, {LinePhone, "555-123-4567"}};
  for (int i = 0; i < 100000; ++i) sectioned.push_back({LineSection, "Section " + std::to_string(i)});
  std::vector<ListLine> akaed{{LineOs, "A"}, {LineHeader, "h"}, {LineAddress, "1:396/18"}};
  for (int i = 0; i < 200000; ++i) akaed.push_back({LineAka, "2:" + std::to_string(i / 1000) + "/" + std::to_string(i % 1000)});
  akaed.insert(akaed.end(), {{LineName, "Aka_Board"}, {LinePhone, "555-123-4567"}, {LineSection, "Files"}});

  const struct {
    const char* command;
    std::string argument;
    int maxReply;
    std::size_t shown;  // the section lines or AKAs a whole reply shows
  } cases[] = {
      {"LISTSECTIONS", "1:396/17", 0, 100000},
      {"LISTSECTIONS", "1:396/17", 3, 0},
      {"LISTAKA", "1:396/18", 0, 200000},
      {"LISTAKA", "", 0, 200000},
      {"LISTAKA", "1:396/18", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.argument + " MAXREPLY " + std::to_string(c.maxReply));
    Station s;
    s.AddList({1, 396, 17, 0}, sectioned);
    s.AddList({1, 396, 18, 0}, akaed);
    s.run.config.MaxReply = static_cast<int16_t>(c.maxReply);
    const FileListCatalogue catalogue = s.Catalogue();
    {
      ReplyWriter reply(s.run, s.request);
      if (std::string(c.command) == "LISTSECTIONS") ListSectionsBlock(s.run, reply, s.request, c.argument);
      else ListAkaBlock(s.run, reply, s.request, catalogue, c.argument);
      reply.Finish();
    }
    const std::vector<Lines> parts = ReplyParts(s.dir);
    std::size_t sections = 0, akas = 0;
    for (const Lines& part : parts) {
      EXPECT_LE(part.size(), kMostLines);
      for (const std::string& line : part) {
        EXPECT_LE(line.size(), kMaxText + 5) << line.substr(0, 40);
        if (line.rfind("     Section ", 0) == 0) ++sections;
        if (line.rfind("AKAs: ", 0) == 0 || line.rfind("      2:", 0) == 0) {
          EXPECT_LE(line.size(), kMaxText);
          akas += static_cast<std::size_t>(std::count(line.begin(), line.end(), ':'));
          if (line.rfind("AKAs: ", 0) == 0) --akas;  // the label's own colon
        }
      }
    }
    if (c.maxReply > 0) {
      ASSERT_EQ(parts.size(), static_cast<std::size_t>(c.maxReply));
      EXPECT_NE(std::find(parts.back().begin(), parts.back().end(),
                          ">>> This reply was cut at " + std::to_string(c.maxReply) + " messages."),
                parts.back().end());
      continue;
    }
    EXPECT_EQ(std::string(c.command) == "LISTSECTIONS" ? sections : akas, c.shown);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_EQ(parts[i].at(parts[i].size() - 2), "CONTINUED...");
  }
}

// A few AKAs stay on the one line they always had; past 255 bytes they go
// on over further lines, each counted, that end in "," and are indented
// under the first address, and the last one ends in ".".
TEST(ListAka, ManyAkasWrapAtTheLineLimit) {
  std::vector<std::string> few{"2:280/5", "1:105/43"};
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("2:280/" + std::to_string(1000 + i));
  const struct {
    std::vector<std::string> akas;
    Lines shown;
    int budget;
  } cases[] = {
      {few, {"AKAs: 1:105/43, 2:280/5."}, 6},
      {many,
       {"AKAs: 2:280/1039, 2:280/1038, 2:280/1037, 2:280/1036, 2:280/1035, 2:280/1034, 2:280/1033, 2:280/1032, "
        "2:280/1031, 2:280/1030, 2:280/1029, 2:280/1028, 2:280/1027, 2:280/1026, 2:280/1025, 2:280/1024, "
        "2:280/1023, 2:280/1022, 2:280/1021, 2:280/1020,",
        "      2:280/1019, 2:280/1018, 2:280/1017, 2:280/1016, 2:280/1015, 2:280/1014, 2:280/1013, 2:280/1012, 2:280/1011, "
        "2:280/1010, 2:280/1009, 2:280/1008, 2:280/1007, 2:280/1006, 2:280/1005, 2:280/1004, 2:280/1003, "
        "2:280/1002, 2:280/1001, 2:280/1000."},
       7},
  };
  for (const auto& c : cases) {
    Station s;
    s.AddList({1, 105, 42, 0}, MakeList("1:105/42", "Wide_Board", c.akas, {}, {"Files"}));
    Block b = s.Akas("1:105/42");
    Lines expected{">>> AKA list for: 1:105/42", "", "Wide_Board", "Primary Address: 1:105/42"};
    expected.insert(expected.end(), c.shown.begin(), c.shown.end());
    expected.push_back("");
    EXPECT_EQ(b.Lines, expected);
    EXPECT_EQ(b.Budget, c.budget);
  }
}

}  // namespace
}  // namespace zlx
