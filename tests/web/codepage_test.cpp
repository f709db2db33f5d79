// The code pages a list's upper bytes are shown in: known characters land
// where the page puts them, names are understood, and no two bytes of a page
// look alike (else the browser search would hit where the server does not).
#include "web/codepage.h"

#include <set>

#include <gtest/gtest.h>

namespace zlx::web {
namespace {

struct Glyph {
  CodePage page;
  unsigned char byte;
  const char* utf8;
};

const Glyph kGlyphs[] = {
    {CodePage::Cp437, 0x84, "\xC3\xA4"},      // a with diaeresis
    {CodePage::Cp437, 0xE1, "\xC3\x9F"},      // sharp s
    {CodePage::Cp437, 0xC4, "\xE2\x94\x80"},  // box drawing horizontal
    {CodePage::Cp437, 0xFF, "\xC2\xA0"},      // no-break space
    {CodePage::Cp850, 0x9B, "\xC3\xB8"},      // o with stroke
    {CodePage::Cp850, 0xD5, "\xC4\xB1"},      // dotless i
    {CodePage::Cp866, 0x80, "\xD0\x90"},      // Cyrillic A
    {CodePage::Cp866, 0xEF, "\xD1\x8F"},      // Cyrillic ya
    {CodePage::Latin1, 0xE9, "\xC3\xA9"},     // e with acute
    {CodePage::Latin1, 0x80, "\xC2\x80"},     // C1 control, kept as its code point
};

TEST(CodePageTest, UpperBytesBecomeTheirCharacters) {
  for (const Glyph& g : kGlyphs) {
    const std::string bytes = std::string("x") + static_cast<char>(g.byte) + "y";
    EXPECT_EQ(ToUtf8(bytes, g.page), std::string("x") + g.utf8 + "y")
        << CodePageName(g.page) << " byte " << static_cast<int>(g.byte);
  }
}

TEST(CodePageTest, EveryByteOfAPageIsACharacterOfItsOwn) {
  for (CodePage page : {CodePage::Cp437, CodePage::Cp850, CodePage::Cp866, CodePage::Latin1}) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
      const std::string utf8 = ToUtf8(std::string(1, static_cast<char>(b)), page);
      if (b < 0x80) EXPECT_EQ(utf8, std::string(1, static_cast<char>(b)));
      else EXPECT_GE(utf8.size(), 2u) << CodePageName(page) << " byte " << b << " came out as ASCII";
      EXPECT_TRUE(seen.insert(utf8).second) << CodePageName(page) << " byte " << b << " repeats a character";
    }
  }
}

TEST(CodePageTest, NamesAreReadAsSysopsWriteThem) {
  const struct {
    const char* name;
    std::optional<CodePage> page;
  } kNames[] = {
      {"CP437", CodePage::Cp437}, {"cp850", CodePage::Cp850},   {"866", CodePage::Cp866},
      {"IBM437", CodePage::Cp437}, {"latin-1", CodePage::Latin1}, {"ISO-8859-1", CodePage::Latin1},
      {"CP1252", std::nullopt},   {"", std::nullopt},           {"UTF-8", std::nullopt},
  };
  for (const auto& n : kNames) EXPECT_EQ(CodePageNamed(n.name), n.page) << n.name;
}

// Long texts are passed over sixteen bytes at a time; a byte that needs
// converting must be found at every place of a block, also in the last block,
// which overlaps the one before it, and two of them in one block.
TEST(CodePageTest, LongTextsConvertAsTheirBytesDoOneByOne) {
  const unsigned char kOdd[] = {0x00, '\t', '&', '"', '\'', '\\', '<', '>', 0x7F, 0x80, 0xE2, 0xFF};
  for (CodePage page : {CodePage::Cp437, CodePage::Cp850, CodePage::Cp866, CodePage::Latin1}) {
    const PageTables& tables = TablesFor(page);
    for (const ByteTable* table : {&tables.Utf8, &tables.Html, &tables.Json}) {
      auto oneByOne = [&](const std::string& text) {
        std::string out;
        for (char c : text) table->Append(out, std::string(1, c));
        return out;
      };
      for (std::size_t length : {16u, 17u, 31u, 32u, 33u, 50u}) {
        for (std::size_t at = 0; at < length; ++at) {
          for (unsigned char odd : kOdd) {
            std::string text(length, 'x');
            text[at] = static_cast<char>(odd);
            text[length - 1 - at / 2] = static_cast<char>(kOdd[at % sizeof kOdd]);
            std::string out;
            table->Append(out, text);
            ASSERT_EQ(out, oneByOne(text)) << CodePageName(page) << " length " << length << " at " << at;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zlx::web
