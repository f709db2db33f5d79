// A node as the site reads it in place from the held list: the same items,
// values and order as the search's own reader gives for the same bytes, at
// every vector level, and files marked plain only where every table writes
// them as they are, so that the writers' copy of a plain file changes nothing.
#include "web/node.h"

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/address.h"
#include "reference/plain_search.h"
#include "service/search/rules.h"
#include "support/memory_disk.h"
#include "support/vector_levels.h"
#include "web/catalogue_json.h"
#include "web/codepage.h"
#include "web/pages.h"
#include "web/search_index.h"

namespace zlx::web {
namespace {

// What a reader handed over, written out one item a line, so that two
// readers' results compare as text and a difference shows where it is.
std::string Shown(const NodeAddress& main, const std::vector<NodeAddress>& akas, std::string_view name,
                  std::string_view phone) {
  std::string s = "node " + AddressText(main) + " akas";
  for (const NodeAddress& a : akas) s += " " + AddressText(a);
  return s + " name [" + std::string(name) + "] phone [" + std::string(phone) + "]\n";
}

class ItemsText : public ListItems {
 public:
  void Node(const NodeAddress& main, const std::vector<NodeAddress>& akas, const std::string& name,
            const std::string& phone) override {
    text += Shown(main, akas, name, phone);
  }
  void Magic(const std::string& name, const std::string& description) override {
    text += "magic [" + name + "] [" + description + "]\n";
  }
  void Section(const std::string& name) override { text += "section [" + name + "]\n"; }
  void File(const std::string& name, const std::string& length, const std::string& date,
            const std::string& description) override {
    text += "file [" + name + "] [" + length + "] [" + date + "] [" + description + "]\n";
  }
  std::string text;
};

std::string NodeText(const WebNode& node) {
  std::string s = Shown(node.Main, node.Akas, node.Name, node.Phone);
  for (const MagicName& m : node.Magic) s += "magic [" + m.Name + "] [" + m.Description + "]\n";
  for (const ListedSection& sec : node.Sections) {
    s += "section [" + sec.Name + "]\n";
    for (const ListedFile& f : sec.Files)
      s += "file [" + std::string(f.Name) + "] [" + std::string(f.Length) + "] [" + std::string(f.Date) + "] [" +
           std::string(f.Description) + "]\n";
  }
  return s;
}

const std::string kListName = "00010002";
const std::string kDir = "C:\\LISTS";

ServerConfig Config() {
  ServerConfig config;
  config.FileListPath = kDir;
  config.SystemAddress = ParseAddress("1:234/1");
  return config;
}

// The node views its list: the lists read stay here until the program ends.
WebNode ReadHeld(const std::string& bytes) {
  static std::deque<HeldList> held;
  held.push_back({kListName, JoinPath(kDir, kListName + ".asf"), bytes, DosDateTime{}});
  return ReadWebNode(held.back(), Config());
}

// The search's reader over the same bytes, from a disk.
std::string SearchReads(const std::string& bytes) {
  MemoryDisk disk;
  const std::string path = JoinPath(kDir, kListName + ".asf");
  disk.Put(path, bytes);
  ItemsText items;
  ReadListItems(disk, path, kListName, items);
  return items.text;
}

std::string Line(char code, const std::string& value) { return std::string(1, code) + value + "\r\n"; }

std::string Head() { return Line(1, "D") + Line(2, "Test list") + Line(3, "1:234/5"); }

std::string FileLines(const std::string& name, const std::string& length, const std::string& date,
                      const std::string& description) {
  return Line(7, name) + Line(8, length) + Line(9, date) + Line(10, description);
}

// Lists of random lines whose bytes lean towards what a reader must get
// right: the codes, CR, LF, Ctrl-Z, escaped marks, bytes from 128 up, and
// values about as long as a vector step or longer than the 255 bytes kept.
std::string RandomList(std::mt19937& random) {
  static const std::string kBytes =
      std::string("\x01\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0D\x0D\x0A\x1A\x7F", 17) +
      "\x80\xE1\xFF&<>\"'\\ .ABCDEFabc0123";
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::string list = pick(4) == 0 ? std::string() : Head() + Line(4, "Some_BBS") + Line(5, "1-555");
  const std::size_t lines = pick(40);
  for (std::size_t i = 0; i < lines; ++i) {
    list += static_cast<char>(1 + pick(13));
    const std::size_t lengths[] = {0, 1, 6, 15, 16, 17, 31, 32, 33, 60, 254, 255, 256, 300};
    const std::size_t length = lengths[pick(std::size(lengths))];
    const bool odd = pick(3) == 0;  // most values hold only ordinary bytes
    for (std::size_t k = 0; k < length; ++k)
      list += odd && pick(8) == 0 ? kBytes[pick(kBytes.size())] : static_cast<char>('A' + pick(26));
    if (pick(10) != 0) list += pick(5) == 0 ? "\r" : "\r\n";
  }
  return list;
}

// A well-formed list of sections and files whose values are random, a
// third of them with odd bytes among ordinary ones.
std::string RandomFiles(std::mt19937& random) {
  static const std::string kOdd = std::string("\x01\x09\x0A\x7F\x80\xE1\xFF&<>\"'\\", 13);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto value = [&] {
    const bool odd = pick(3) == 0;
    std::string v;
    for (std::size_t k = 0, n = pick(70); k < n; ++k)
      v += odd && pick(10) == 0 ? kOdd[pick(kOdd.size())] : static_cast<char>('a' + pick(26));
    return v;
  };
  std::string list = Head() + Line(4, "Some_BBS") + Line(5, "1-555") + Line(11, value()) + Line(12, value());
  for (std::size_t s = 0, sections = 1 + pick(3); s < sections; ++s) {
    list += Line(6, value());
    for (std::size_t f = 0, files = pick(20); f < files; ++f) list += FileLines(value(), value(), value(), value());
  }
  return list;
}

class WebNodeReaderTest : public test::AtEachVectorLevel {};
ZLX_AT_EACH_VECTOR_LEVEL(WebNodeReaderTest);

TEST_P(WebNodeReaderTest, ReadsWhatTheSearchReads) {
  const std::string longValue(300, 'L'), vectorStep(32, 'V');
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"an empty list", ""},
      {"the header only", Line(1, "D") + Line(2, "Header")},
      {"every kind of line", Head() + Line(13, "2:280/1") + Line(13, "3:3/3") + Line(4, "Name_Here") +
                                 Line(5, "1-2-3") + Line(11, "FILES") + Line(12, "All of them") + Line(11, "ABOUT") +
                                 Line(6, "Games") + FileLines("A.ZIP", "12", "930101", "Game A") + Line(6, "Empty") +
                                 Line(6, "Tools") + FileLines("B.ARJ", "7", "940202", "Tool B")},
      {"lines ended by CR alone and by CR LF LF",
       Line(1, "D") + "\x02Head\r\x03" "1:2/3\r\n\n\x04Name\r" + Line(6, "S") + "\x07N\r\x08L\r\x09" "D\r\x0A" "Desc\r"},
      {"a Ctrl-Z in a value ends the list", Head() + Line(6, "S") + FileLines("A", "1", "2", "before\x1A" "after") +
                                                FileLines("B", "1", "2", "never read")},
      {"no line end after the last value", Head() + Line(6, "S") + "\x07LAST.ZIP\r\n\x08" "99\r\n\x09" "950101\r\n\x0Alast"},
      {"a file cut short at the end", Head() + Line(6, "S") + Line(7, "CUT.ZIP") + Line(8, "5")},
      {"values longer than the 255 bytes kept", Head() + Line(4, longValue) + Line(11, longValue) + Line(6, longValue) +
                                                   FileLines(longValue, vectorStep, longValue, longValue + "&<>")},
      {"controls, marks and bytes from 128 up inside values",
       Head() + Line(6, "S\x84") + FileLines("A\tB", "1\x0B", "\"9\"", "x\ny\x01z \xE1 & < > ' \\")},
      {"magic lines take any code until the first section",
       Head() + Line(11, "MAGIC") + Line(7, "odd") + Line(12, "desc") + Line(9, "more") + Line(6, "S") +
           FileLines("F", "1", "2", "3")},
      {"lines after the telephone that are neither magic nor a section", Head() + Line(7, "NOT.ZIP") + Line(6, "S")},
      {"unknown codes between files", Head() + Line(6, "S") + "\x0E\x10stray\r\n" + FileLines("F", "1", "2", "3")},
      {"values the size of a vector step", Head() + Line(6, vectorStep) +
                                               FileLines(vectorStep, vectorStep.substr(16), vectorStep, vectorStep)},
  };
  for (const auto& c : kCases) EXPECT_EQ(NodeText(ReadHeld(c.bytes)), SearchReads(c.bytes)) << c.what;

  std::mt19937 random(1234);
  for (int i = 0; i < 300; ++i) {
    const std::string bytes = i % 2 ? RandomList(random) : RandomFiles(random);
    ASSERT_EQ(NodeText(ReadHeld(bytes)), SearchReads(bytes)) << "random list " << i;
  }
}

bool WrittenAsItself(const ByteTable& table, std::string_view bytes) {
  std::string out;
  table.Append(out, bytes);
  return out == bytes;
}

bool EveryTableWritesAsItself(std::string_view bytes) {
  for (CodePage page : {CodePage::Cp437, CodePage::Cp850, CodePage::Cp866, CodePage::Latin1}) {
    const PageTables& tables = TablesFor(page);
    for (const ByteTable* table : {&tables.Utf8, &tables.Html, &tables.Json})
      if (!WrittenAsItself(*table, bytes)) return false;
  }
  return true;
}

TEST_P(WebNodeReaderTest, AFileIsPlainWhereEveryTableWritesItAsItIs) {
  // Each byte alone in each of the four values, inside a value long enough
  // for the wide steps and in a short one.
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == 0x1A) continue;  // they end the value
    const std::string odd = std::string("x") + static_cast<char>(b) + "y";
    const std::string padded = std::string(40, 'p') + odd;
    for (int field = 0; field < 4; ++field) {
      std::string values[4] = {"NAME.ZIP", "123", "930101", std::string(40, 'p')};
      values[field] = field == 3 ? padded : odd;
      // A section after the file, so that every value has a vector step of bytes after it.
      const WebNode node = ReadHeld(Head() + Line(6, "S") + FileLines(values[0], values[1], values[2], values[3]) +
                                    Line(6, std::string(40, 'n')));
      ASSERT_EQ(node.Sections.size(), 2u);
      ASSERT_EQ(node.Sections[0].Files.size(), 1u);
      const ListedFile& f = node.Sections[0].Files[0];
      const bool asItself = EveryTableWritesAsItself(f.Name) && EveryTableWritesAsItself(f.Length) &&
                            EveryTableWritesAsItself(f.Date) && EveryTableWritesAsItself(f.Description);
      // Marked plain where that is safe, and wherever it is (else the copies are lost).
      EXPECT_EQ(f.Plain, asItself) << "byte " << b << " in value " << field;
    }
  }
}

TEST_P(WebNodeReaderTest, WritersWriteAPlainFileAsAnyOther) {
  std::mt19937 random(99);
  SiteFacts site;
  site.Title = "Test";
  site.StationAddress = "1:234/1";
  site.StationZone = 1;
  int plainFiles = 0;
  for (int i = 0; i < 120; ++i) {
    const WebNode read = ReadHeld(RandomFiles(random));
    WebNode unmarked = read;
    for (ListedSection& s : unmarked.Sections)
      for (ListedFile& f : s.Files) {
        plainFiles += f.Plain;
        f.Plain = false;
      }
    for (CodePage page : {CodePage::Cp437, CodePage::Cp866}) {
      site.Page = page;
      std::string a, b;
      NodePage(site, read, a);
      NodePage(site, unmarked, b);
      ASSERT_EQ(a, b) << "page of random list " << i;
      CatalogueJsonNode(read, page, a);
      CatalogueJsonNode(unmarked, page, b);
      ASSERT_EQ(a, b) << "JSON of random list " << i;
      IndexRecords(read, page, a);
      IndexRecords(unmarked, page, b);
      ASSERT_EQ(a, b) << "index records of random list " << i;
    }
  }
  EXPECT_GT(plainFiles, 50) << "the lists should hold plain files";
}

// A page name is one the file system takes however long the list name:
// a long one is cut and told apart from others of the same head.
TEST(WebNodeTest, PageNamesAreBoundedAndApart) {
  WebNode a, b, plain;
  a.ListName = std::string(250, 'L') + "1";
  b.ListName = std::string(250, 'L') + "2";
  plain.ListName = "0106902A";
  EXPECT_EQ(plain.PageName(), "node-0106902a.html");
  for (const WebNode* n : {&a, &b}) EXPECT_EQ(n->PageName().size(), 5 + WebNode::kMostPageNameBytes + 5);
  EXPECT_NE(a.PageName(), b.PageName());
  EXPECT_EQ(a.PageName().rfind("node-" + std::string(47, 'l'), 0), 0u);
}

TEST(WebNodeTest, AppendedDatesAreTheShownDates) {
  for (const char* date : {"", "9", "93", "930", "9301", "93011", "930115", "9301150", "93011501", "a&<b>\x84z"}) {
    std::string appended = "before ";
    AppendShownDate(appended, date);
    EXPECT_EQ(appended, "before " + ShownDate(date)) << date;
  }
}

}  // namespace
}  // namespace zlx::web
