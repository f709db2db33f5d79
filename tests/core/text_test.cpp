// Text helpers: number reading, words, comments.
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/dates.h"

namespace zlx {
namespace {

// Checks the text helpers one by one, mostly from tables that pair an input with its expected
// result. The helpers share no state, so each test stands alone and a new case is one more table
// row. Reading a number never reports an error: text that is no number, or lies beyond 32 bits,
// gives 0.
TEST(TextToInt, ReadsLikeTheDosRuntime) {
  struct Case {
    const char* text;
    // The result is the low 16 bits of the number read: 70000 - 65536 = 4464, and 32768 comes out
    // as -32768. Blanks may lead but not follow, and a sign goes before the "$".
    int16_t value;
  } cases[] = {
      {"12", 12},     {" 7", 7},        {"$1F", 31},     {"$1f", 31},      {"12a", 0},
      {"", 0},        {"   ", 0},       {"70000", 4464}, {"-5", -5},       {"+5", 5},
      {"32768", -32768}, {"65535", -1}, {"-32769", 32767}, {"2147483647", -1},
      {"2147483648", 0}, {"-2147483648", 0}, {"7 ", 0},  {"$", 0},         {"-", 0},
      {"0", 0},       {"$FFFF", -1},    {"$7FFFFFFF", -1}, {"$80000000", 0}, {"1 2", 0},
      // Beyond the 32-bit range the whole result is 0, not the low 16 bits.
      {"2147483649", 0}, {"-2147483649", 0}, {"4294967297", 0}, {"-2147483647", 1},
      {"-$10", -16},  {"+$10", 16},     {"$-10", 0},      {"- 5", 0},       {"\t5", 0},
      {"  -12", -12}, {"00012", 12},    {"$g", 0},        {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(UpperCase, OnlyAsciiLetters) {
  // The literal is split after \xe9 because a hex escape would take the following "a" as another
  // digit.
  EXPECT_EQ(UpperCase("Zone 2: \xe9" "a"), "ZONE 2: \xe9" "A");
  // "{" follows "z" and "`" comes just before "a", so these two catch a range check that is off by
  // one.
  EXPECT_EQ(UpCaseChar('{'), '{');
  EXPECT_EQ(UpCaseChar('`'), '`');
}

TEST(LowerCase, OnlyAsciiLetters) {
  EXPECT_EQ(LowerCase("00EA0001.FLO @[Z]\xC9"), "00ea0001.flo @[z]\xC9");
}

TEST(ExtractWord, BlankSeparatedWords) {
  struct Case {
    const char* text;
    // Words count from 1 and 0 gives the first as well. Only blanks separate, so a tab stays
    // inside its word.
    int n;
    const char* word;
  } cases[] = {
      {"  NODE 1:2/3", 1, "NODE"}, {"  NODE 1:2/3", 2, "1:2/3"}, {"  NODE 1:2/3", 3, ""},
      {"A  B", 2, "B"},            {"", 1, ""},                   {"ONE", 1, "ONE"},
      {"ONE", 2, ""},              {"a\tb c", 1, "a\tb"},         {"A B ", 3, ""},
      {"   ", 1, ""},              {"A B C", 3, "C"},            {"A B C", 4, ""},
      {"A B", 0, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractWord(c.text, c.n), c.word) << c.text << " " << c.n;
}

TEST(TextFromWord, RestOfTheLine) {
  struct Case {
    const char* text;
    // Counting differs from ExtractWord: a leading blank ends an empty first word, so word 2 of "
    // ORIGIN My BBS" starts at ORIGIN. Blanks after the last word are kept.
    int n;
    const char* rest;
  } cases[] = {
      {"ZONE 2 Europe and Africa", 3, "Europe and Africa"},
      {"ZONE 2 Europe and Africa", 1, "ZONE 2 Europe and Africa"},
      {"ORIGIN", 2, ""},
      {" ORIGIN My BBS", 2, "ORIGIN My BBS"},
      {"A   B  C", 2, "B  C"},
      {"A   ", 2, ""},
      {"", 1, ""},
      {"", 2, ""},
      {"  A B", 2, "A B"},
      {"  A B", 3, "B"},
      {"A B  ", 2, "B  "},
      {"A B C", 3, "C"},
      {"A B C", 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFromWord(c.text, c.n), c.rest) << c.text << " " << c.n;
}

TEST(StripComment, RemovesFromTheSemicolon) {
  std::string line = "LOG ; remark";
  StripComment(line);
  // The blank before the semicolon stays; a caller that wants it gone must trim the line itself.
  EXPECT_EQ(line, "LOG ");
  std::string plain = "NODE 1:2/3";
  StripComment(plain);
  EXPECT_EQ(plain, "NODE 1:2/3");
}

// Control bytes show as "?", a tab as a blank; DEL and the code page's
// letters from 128 up stay. A control byte is found wherever it stands in
// a long text, past the first sixteen bytes too.
TEST(CleanText, ControlBytesShowAsQuestionMarks) {
  const std::string sixteen(16, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"PKZ204G.EXE", "PKZ204G.EXE"},
      {"\x01INTL 9:9/9 1:234/1", "?INTL 9:9/9 1:234/1"},
      {"Joe\r\n01 Jan 26 00:00:00  FORGED", "Joe??01 Jan 26 00:00:00  FORGED"},
      {std::string("a\0b", 3), "a?b"},
      {"\x1b[2J\x07", "?[2J?"},
      {"a\tb", "a b"},
      {"\x1f \x7f\x80\xfe", "? \x7f\x80\xfe"},
      {sixteen + "\x01", sixteen + "?"},
      {sixteen + sixteen + "\x1a" + sixteen, sixteen + sixteen + "?" + sixteen},
      {"\x0d" + sixteen, "?" + sixteen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanText(c.in), c.out) << c.in;
    // A tab counts as a control byte too, since it is changed to a blank.
    EXPECT_EQ(HasControlByte(c.in), c.in != c.out) << c.in;
    // The control byte already in the target must survive: only the text being added is cleaned.
    std::string appended = "kept\x01";
    AppendClean(appended, c.in);
    EXPECT_EQ(appended, "kept\x01" + c.out) << c.in;
  }
}

}  // namespace
}  // namespace zlx
