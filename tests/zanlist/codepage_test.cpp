// UTF-8 texts into the network's code page: characters the code page lacks
// and bytes that are no UTF-8 become one "?" each, and nothing else is lost.
#include "zanlist/codepage.h"

#include <gtest/gtest.h>

namespace zlx {
namespace {

TEST(CodePage, ConvertsUtf8CharacterByCharacter) {
  struct Case {
    const char* What;
    const char* Page;  // empty: no code page
    std::string In;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {"ASCII, control bytes included", "CP437", "PKZIP 2.04g\x01\x7f", "PKZIP 2.04g\x01\x7f"},
      {"Latin letters", "CP437", "Z\xC3\xBCrich, Caf\xC3\xA9", "Z\x81rich, Caf\x82"},
      {"Cyrillic", "CP866", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\x8F\xE0\xA8\xA2\xA5\xE2"},
      {"Cyrillic where the page has none", "CP437", "\xD0\x9F\xD1\x80\xD0\xB8", "???"},
      {"a character beyond the BMP", "CP437", "a\xF0\x9F\x98\x80z", "a?z"},
      {"a stray continuation byte", "CP437", "a\x80z", "a?z"},
      {"a lead byte at the end", "CP437", "ab\xC3", "ab?"},
      {"a cut three-byte character", "CP437", "a\xE2\x82z", "a??z"},
      {"an overlong form", "CP437", "\xC0\xAF", "??"},
      {"a surrogate", "CP437", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "CP437", "\xF4\x90\x80\x80", "????"},
      {"CP437 bytes given as they are", "CP437", "Z\x81rich", "Z?rich"},
      {"no code page: every byte as it is", "", "Z\x81rich \xC3\xBC\xFF", "Z\x81rich \xC3\xBC\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    CodePage page;
    if (*c.Page) {
      std::string problem;
      std::optional<CodePage> opened = CodePage::Open(c.Page, problem);
      ASSERT_TRUE(opened) << problem;
      page = *opened;
    }
    EXPECT_EQ(page.Convert(c.In), c.Out);
    EXPECT_EQ(page.Convert(c.In), c.Out);  // the same again, from what the page remembers
  }
}

}  // namespace
}  // namespace zlx
