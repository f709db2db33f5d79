// The search index as the search page reads it: every node's piece inflates
// on its own to its records, whose columns hold the node's values in list
// order, with each section's file count, so the page can put them together.
#include "web/search_index.h"

#include <deque>
#include <random>

#include <libdeflate.h>

#include <gtest/gtest.h>

namespace zlx::web {
namespace {

std::string Decoded(const std::string& text) {
  std::optional<std::string> bytes = FromBase64(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or("");
}

std::string Inflate(const std::string& deflated, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size, '\0');
  std::size_t got = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress(d, deflated.data(), deflated.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  out.resize(got);
  return out;
}

// The columns of a node's records, each split into its values.
std::vector<std::vector<std::string>> Columns(const std::string& records) {
  std::vector<std::vector<std::string>> columns(1);
  std::string value;
  for (char c : records) {
    if (c == '\r') {
      columns.back().push_back(value);
      value.clear();
    } else if (c == '\x1A') {
      EXPECT_TRUE(value.empty()) << "a value not ended before its column's end";
      columns.emplace_back();
    } else {
      value += c;
    }
  }
  columns.pop_back();  // after the last column's end
  return columns;
}

WebNode SampleNode() {
  WebNode node;
  node.ListName = "0069002A";
  node.Main = ParseAddress("1:105/42");
  node.Akas = {ParseAddress("2:280/7"), ParseAddress("1:1/1")};
  node.Name = "Rainy_City";
  node.Phone = "1-503-555-0142";
  node.Magic = {{"FILES", "All the files"}};
  node.Sections = {{"Games", {{"CHESS.ZIP", "1234", "930115", "Chess \x84 two"}, {"GO.ZIP", "99", "930116", ""}}},
                   {"Empty", {}},
                   {"Tools", {{"ARJ.EXE", "5", "940101", "Archiver"}}}};
  return node;
}

TEST(SearchIndexTest, ANodesColumnsHoldItsValuesInListOrder) {
  const std::vector<std::vector<std::string>> want = {
      {"0069002A", "./node-0069002a.html", "1:105/42", "2:280/7 1:1/1", "Rainy City", "1-503-555-0142"},
      {"FILES"},
      {"All the files"},
      {"Games", "Empty", "Tools"},
      {"2", "0", "1"},
      {"CHESS.ZIP", "GO.ZIP", "ARJ.EXE"},
      {"1234", "99", "5"},
      {"930115", "930116", "940101"},
      {"Chess \xC3\xA4 two", "", "Archiver"},  // bytes from 128 up in UTF-8
  };
  std::string records = "left over from the node before";
  IndexRecords(SampleNode(), CodePage::Cp437, records);
  EXPECT_EQ(Columns(records), want);
}

TEST(SearchIndexTest, ANodeWithoutFilesStillHasEveryColumn) {
  WebNode node;
  node.ListName = "00010001";
  node.Main = ParseAddress("1:1/1");
  std::string records;
  IndexRecords(node, CodePage::Cp437, records);
  const auto columns = Columns(records);
  ASSERT_EQ(columns.size(), 9u);
  EXPECT_EQ(columns[0].size(), 6u);
  for (std::size_t i = 1; i < columns.size(); ++i) EXPECT_TRUE(columns[i].empty()) << "column " << i + 1;
}

TEST(SearchIndexTest, EveryPieceInflatesOnItsOwnToItsRecords) {
  WebNode big = SampleNode();
  std::deque<std::string> values;  // the files view them
  auto kept = [&](std::string v) -> std::string_view { return values.emplace_back(std::move(v)); };
  for (int i = 0; i < 2000; ++i)  // more than one deflate block
    big.Sections[2].Files.push_back({kept("F" + std::to_string(i) + ".ZIP"), kept(std::to_string(i * 7)), "950101",
                                     kept("File number " + std::to_string(i * i))});
  // Bytes that hardly deflate, in blocks of codes of their own.
  WebNode noise = SampleNode();
  std::mt19937 random(7);
  for (int i = 0; i < 600; ++i) {
    std::string bytes(200, ' ');
    for (char& c : bytes) c = static_cast<char>(' ' + random() % 95);
    noise.Sections[0].Files.push_back({"N.ZIP", "1", "950101", kept(bytes)});
  }
  // The first 32 KB hold a few letters only; the bytes after them, every
  // printable byte and bytes from 128 up: the codes made from the start of
  // a piece must still have a code for each of them.
  WebNode late = SampleNode();
  for (int i = 0; i < 400; ++i) late.Sections[0].Files.push_back({"A.ZIP", "1", "950101", kept(std::string(120, 'a'))});
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    for (int c = 0; c < 224; ++c) bytes += static_cast<char>(' ' + (c + i) % 224);
    late.Sections[2].Files.push_back({"Z.ZIP", "2", "950102", kept(bytes)});
  }
  for (const WebNode& node : {SampleNode(), big, noise, late}) {
    std::string records, scratch;
    IndexRecords(node, CodePage::Cp437, records);
    const std::string piece = IndexPiece(node, CodePage::Cp437, scratch);
    EXPECT_EQ(Inflate(Decoded(piece), records.size() + 64), records);
  }
}

TEST(SearchIndexTest, Base64PadsAsTheBrowserReadsIt) {
  const struct {
    const char* bytes;
    const char* text;
  } kCases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Base64(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FromBase64(c.text), std::string(c.bytes)) << c.text;
  }
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v\n", "Zm9*", "=Zm9"}) EXPECT_FALSE(FromBase64(bad).has_value()) << bad;
}

bool HasBucket(const std::string& bits, std::uint32_t bucket) { return (bits[bucket >> 3] >> (bucket & 7)) & 1; }

// Every trigram of a tested text, upper-cased, has its bucket set: a search
// for any term the node holds finds all of the term's buckets.
TEST(SearchIndexTest, TheBucketsHoldEveryTrigramOfWhatASearchTests) {
  WebNode node = SampleNode();
  node.Magic.push_back({"files", "All the files"});
  std::string records;
  IndexRecords(node, CodePage::Cp437, records);
  const std::string bits = GramBits(records);
  ASSERT_EQ(bits.size(), kGramBytes);
  std::vector<std::string> texts = {"FILES", "ALL THE FILES"};
  for (const ListedSection& s : node.Sections)
    for (const ListedFile& f : s.Files) {
      texts.push_back(ToUtf8(f.Name, CodePage::Cp437));
      texts.push_back(ToUtf8(f.Description, CodePage::Cp437));
    }
  for (std::string t : texts) {
    for (char& c : t) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    for (std::size_t i = 0; i + 3 <= t.size(); ++i)
      EXPECT_TRUE(HasBucket(bits, GramBucket(t[i], t[i + 1], t[i + 2]))) << t.substr(i, 3) << " of " << t;
  }
}

// Texts a search never tests (the node's own facts, section names, lengths,
// dates) and trigrams across two values give no bucket.
TEST(SearchIndexTest, UntestedTextsGiveNoBuckets) {
  WebNode node;
  node.ListName = "0106902A";
  node.Name = "Rainy_City_Archive";
  node.Phone = "503-555-0142";
  node.Sections = {{"Archivers and more", {{"AB", "1234567", "930115", "CD"}, {"EF", "7654321", "930116", ""}}}};
  std::string records;
  IndexRecords(node, CodePage::Cp437, records);
  EXPECT_EQ(GramBits(records), std::string(kGramBytes, '\0'));
}

// A group file holds the group's slice of every node's buckets, in the
// order the nodes are given, deflated.
TEST(SearchIndexTest, AGroupHoldsItsSliceOfEveryNode) {
  std::string first(kGramBytes, '\0'), second(kGramBytes, '\0');
  for (std::size_t i = 0; i < kGramBytes; ++i) {
    first[i] = static_cast<char>(i % 251);
    second[i] = static_cast<char>(255 - i % 241);
  }
  for (std::size_t g : {std::size_t{0}, std::size_t{5}, kGramGroups - 1}) {
    const std::string script = GramScript(g, {&first, &second});
    const std::string head = "ZLX_GRAMS(" + std::to_string(g) + ",\"";
    ASSERT_EQ(script.rfind(head, 0), 0u) << script.substr(0, 40);
    const std::string data = Inflate(Decoded(script.substr(head.size(), script.size() - head.size() - 4)), 4 * kGramGroupBytes);
    EXPECT_EQ(data, first.substr(g * kGramGroupBytes, kGramGroupBytes) + second.substr(g * kGramGroupBytes, kGramGroupBytes));
    EXPECT_EQ(script.substr(script.size() - 4), "\");\n");
  }
  EXPECT_EQ(GramGroupName(0, "0123456789ab"), "grams-00-0123456789ab.js");
  EXPECT_EQ(GramGroupName(15, "ba9876543210"), "grams-0f-ba9876543210.js");
}

// A file named by its content gets another name when any byte changes, and
// the same name for the same bytes: a rewrite relies on both.
TEST(SearchIndexTest, AContentTagFollowsEveryByte) {
  const std::string piece = "ZLX_PIECE(\"0106902A\",\"q1ZKS8zMU7JSMjQyMFCqBQA=\");\n";
  const std::string tag = ContentTag(piece);
  EXPECT_EQ(tag.size(), 12u);
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
  EXPECT_EQ(ContentTag(std::string(piece)), tag);
  for (std::size_t at : {std::size_t{0}, piece.size() / 2, piece.size() - 1}) {
    std::string changed = piece;
    changed[at] ^= 1;
    EXPECT_NE(ContentTag(changed), tag) << "byte " << at;
  }
  EXPECT_NE(ContentTag(piece + " "), tag);
  EXPECT_EQ(PieceFileName("node-0106902a.html", tag), "node-0106902a-" + tag + ".js");
}

}  // namespace
}  // namespace zlx::web
