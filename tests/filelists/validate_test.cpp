// Validating file lists: one fixture per message text, the verdict, the AKAs
// found, and the telephone, length and date rules.
#include "filelists/validate.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::EncodeList;
using test::ListLine;
using test::TempDir;
using test::TestRun;
using Lines = std::vector<ListLine>;

// Lines 1-10: os, header, address, name, phone, section, one file entry.
Lines Plain() {
  // Each pair is the line's code, then its text. In this fixture code and line number agree, so
  // the number given to With is also the line a message names.
  return {{1, "A"},          {2, "ZanList list"}, {3, "1:396/17"},  {4, "Test_BBS"},
          {5, "555-123-4567"}, {6, "Utilities"},  {7, "PKZ204G.EXE"}, {8, "202574"},
          {9, "251103"},     {10, "PKZIP archiver"}};
}

// Lines 1-14: os, header, address, two AKAs (4, 5), name, phone, a magic
// pair (8, 9), section (10), one file entry (11-14).
Lines Full() {
  return {{1, "A"},          {2, "ZanList list"}, {3, "1:396/17"},   {13, "2:250/5"},
          {13, "1:396/170.2"}, {4, "Test_BBS"},   {5, "555-123-4567"}, {11, "FILES"},
          {12, "All files"}, {6, "Utilities"},    {7, "PKZ204G.EXE"},  {8, "202574"},
          {9, "251103"},     {10, "PKZIP archiver"}};
}

// The number counts from 1, as the messages do. The fixture comes in by value, so calls can nest
// and each row alters its own copy. at() throws for 0 or a number past the end, so a mistyped row
// fails instead of writing out of bounds.
Lines With(Lines lines, std::size_t number, ListLine line) {
  lines.at(number - 1) = line;
  return lines;
}
// Cuts a list short to play a truncated file. The count has to stay within the fixture, since
// resize would otherwise append default lines without complaint.
Lines First(Lines lines, std::size_t count) {
  lines.resize(count);
  return lines;
}
Lines Plus(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Runs one list through the validator in a fresh directory, so no case sees another's file. The
// directory is declared before the run and therefore outlives it. The validator is given the name
// without ".asf"; its digits are the fixture's address in hexadecimal: 01, 18C and 011 for
// 1:396/17.
ValidationResult Validate(const std::string& bytes, bool forcePhone = true) {
  TempDir dir;
  dir.Write("netfiles/0118C011.asf", bytes);
  TestRun t(dir.Path());
  t.run.config.NetfilesPath = "netfiles";
  t.run.config.ForcePhone = forcePhone;
  ValidationResult result = ValidateFileList(t.run, "0118C011");
  // Checked here and not in one test, so that each list passed through this helper, good or
  // broken, also proves that validating only reads.
  EXPECT_EQ(dir.Read("netfiles/0118C011.asf"), bytes) << "the list is never changed";
  return result;
}

// The two texts differ in weight: in these tests a wrong line code makes the list unusable, while
// a control byte inside a value only draws a warning.
std::string Bad(int line) { return "Bad control code in line " + std::to_string(line) + "."; }
std::string Warned(int line) { return "Bad character (control code) in line " + std::to_string(line) + "."; }

// Each row expects the complete messages in file order. Reading goes on after an error with the
// role each line should have had, so one fault can draw several messages, and a value under a
// wrong code is still judged as if it belonged there.
TEST(ValidateFileList, Fixtures) {
  // Both are 300 characters, past the 255 limit. The blank makes longName a bad file name. Its
  // value is cut to 255 first, then the finished message is cut to 255 as well, so the closing
  // quote and the line number drop off the end.
  const std::string longName = "A B" + std::string(297, 'x');
  const std::string longAka = std::string(300, '9');
  // The verdict has its own field because the messages don't show it by themselves: a bad AKA and
  // a bad telephone number read alike, yet only the second makes the list unusable.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;
    bool unusable;
  } cases[] = {
      {"well-formed, no AKA, no magic", EncodeList(Plain()), {}, false},
      {"well-formed with AKAs and magic names", EncodeList(Full()), {}, false},
      {"ends right after a section line", EncodeList(First(Plain(), 6)), {}, false},
      {"empty sections in a row and at the end",
       EncodeList(Plus(With(Plain(), 6, {6, "One"}), {{6, "Two"}, {6, "Three"}})), {}, false},
      {"year 2025 and year 70", EncodeList(Plus(Plain(), {{7, "B"}, {8, "1"}, {9, "700115"}, {10, "d"}})),
       {}, false},
      {"LF inside a description is part of it",
       EncodeList(Plus(With(Plain(), 10, {10, "two\nlines"}), {{7, "B"}, {8, "1"}, {9, "99"}, {10, "d"}})),
       {"Bad character (control code) in line 10.", "Bad file date for B in line 13."}, false},

      // Warnings: the list stays usable.
      {"lower-case os letter", EncodeList(With(Plain(), 1, {1, "a"})),
       {"Bad operating system code in line 1."}, false},
      {"two os letters", EncodeList(With(Plain(), 1, {1, "AB"})), {"Bad operating system code in line 1."},
       false},
      {"empty os code", EncodeList(With(Plain(), 1, {1, ""})), {"Bad operating system code in line 1."},
       false},
      {"bad AKA", EncodeList(With(Full(), 4, {13, "2:250"})), {"Bad AKA address 2:250 in line 4."}, false},
      {"magic filename with a blank", EncodeList(With(Full(), 8, {11, "MY FILES"})),
       {"Bad magic filename in line 8."}, false},
      {"filename with a blank", EncodeList(With(Plain(), 7, {7, "PKZ 204G.EXE"})),
       {"Bad filename \"PKZ 204G.EXE\" in line 7."}, false},
      {"length 12K", EncodeList(With(Plain(), 8, {8, "12K"})), {"Bad file length for PKZ204G.EXE in line 8."},
       false},
      {"month 13", EncodeList(With(Plain(), 9, {9, "251303"})), {"Bad file date for PKZ204G.EXE in line 9."},
       false},
      {"warnings in the second entry",
       EncodeList(Plus(Plain(), {{7, "X Y"}, {8, ""}, {9, "2511030"}, {10, "d"}})),
       {"Bad filename \"X Y\" in line 11.", "Bad file length for X Y in line 12.",
        "Bad file date for X Y in line 13."},
       false},

      // Errors: the list is unusable.
      {"first line not an os line", EncodeList(With(Plain(), 1, {10, "A"})), {Bad(1)}, true},
      {"third line has code 4", EncodeList(With(Plain(), 3, {4, "1:396/17"})), {Bad(3)}, true},
      {"bad system address", EncodeList(With(Plain(), 3, {3, "1:396"})), {"Bad system address in line 3."},
       true},
      {"fourth line unexpected is reported twice", EncodeList(With(Plain(), 4, {9, "Test_BBS"})),
       {Bad(4), Bad(4)}, true},
      {"phone without hyphens", EncodeList(With(Plain(), 5, {5, "5551234567"})),
       {"Bad telephone number in line 5."}, true},
      {"phone with blanks", EncodeList(With(Plain(), 5, {5, "555 123 4567"})),
       {"Bad telephone number in line 5."}, true},
      {"code 13 where the section belongs", EncodeList(With(Plain(), 6, {13, "Utilities"})), {Bad(6)}, true},
      {"code 13 where the description belongs", EncodeList(With(Plain(), 10, {13, "PKZIP"})), {Bad(10)},
       true},
      {"magic name without description", EncodeList(With(Full(), 9, {6, "All files"})), {Bad(9)}, true},
      {"length line missing its code", EncodeList(With(Plain(), 8, {9, "202574"})), {Bad(8)}, true},
      {"stray line after an entry is read as a file name", EncodeList(Plus(Plain(), {{4, "x"}})),
       {Bad(11), Bad(12), "Bad file length for x in line 12.", Bad(13), "Bad file date for x in line 13.",
        Bad(14)},
       true},
      {"section line missing",
       EncodeList(Plus(First(Plain(), 5), {{7, "F"}, {8, "1"}, {9, "251103"}, {10, "d"}})),
       {Bad(6), Bad(7), Bad(8), Bad(9), "Bad file date for 1 in line 9.", Bad(10)}, true},
      {"ends right after the telephone line", EncodeList(First(Plain(), 5)), {Bad(6)}, true},
      {"ends after the magic pairs", EncodeList(First(Full(), 9)), {Bad(10)}, true},
      {"cut off inside the header", EncodeList(First(Plain(), 3)),
       {Bad(4), Bad(4), Bad(5), "Bad telephone number in line 5.", Bad(6)}, true},
      {"cut off inside a file entry", EncodeList(First(Plain(), 8)),
       {Bad(9), "Bad file date for PKZ204G.EXE in line 9.", Bad(10)}, true},
      {"empty file", "",
       {Bad(1), "Bad operating system code in line 1.", Bad(2), Bad(3), "Bad system address in line 3.",
        Bad(4), Bad(4), Bad(5), "Bad telephone number in line 5.", Bad(6)},
       true},
      {"one extra empty line at the end", EncodeList(Plain()) + "\r\n",
       {Bad(11), Bad(12), "Bad file length for \n in line 12.", Bad(13), "Bad file date for \n in line 13.",
        Bad(14)},
       true},
      {"Ctrl-Z inside the header", EncodeList(First(Plain(), 2)) + "\x1a" + EncodeList(Plain()),
       {Bad(3), "Bad system address in line 3.", Bad(4), Bad(4), Bad(5), "Bad telephone number in line 5.",
        Bad(6)},
       true},

      // Control bytes in values: a warning for each line that has one (a tab
      // is shown as a blank and draws none); a line with a bad code draws that only.
      {"kludge in a section name", EncodeList(With(Plain(), 6, {6, "\x01INTL 9:9/9 1:234/1"})),
       {Warned(6)}, false},
      {"escape and bell in a description", EncodeList(With(Plain(), 10, {10, "x\x1b[2J\x07"})), {Warned(10)},
       false},
      {"NUL and LF in names",
       EncodeList(With(With(Full(), 6, {4, "Joe\nX"}), 11, {7, std::string("A\0B", 3)})), {Warned(6), Warned(11)},
       false},
      {"a value of control bytes in the header line", EncodeList(With(Plain(), 2, {2, "\x01\x02"})), {Warned(2)},
       false},
      {"bad AKA with a control byte", EncodeList(With(Full(), 4, {13, "\x01TOPT 7"})),
       {Warned(4), "Bad AKA address \x01TOPT 7 in line 4."}, false},
      {"tabs only", EncodeList(With(Plain(), 10, {10, "a\tb"})), {}, false},
      {"control byte past the cut", EncodeList(With(Plain(), 10, {10, std::string(255, 'd') + "\x01"})), {},
       false},
      {"control byte in a line with a bad code", EncodeList(With(Plain(), 6, {9, "\x01x"})), {Bad(6)}, true},

      // Lines over 255 characters: values and messages are cut, the count stays true.
      {"long header line", EncodeList(With(With(Plain(), 2, {2, std::string(400, 'h')}), 9, {9, "0"})),
       {"Bad file date for PKZ204G.EXE in line 9."}, false},
      {"long file name", EncodeList(With(Plain(), 7, {7, longName})),
       {("Bad filename \"" + longName.substr(0, 255) + "\" in line 7.").substr(0, 255)}, false},
      {"long AKA", EncodeList(With(Full(), 4, {13, longAka})),
       {("Bad AKA address " + longAka).substr(0, 255)}, false},
  };
  for (const Case& c : cases) {
    ValidationResult r = Validate(c.bytes);
    // Comparing whole vectors pins order and repeats too: a control byte is reported before the
    // bad AKA it sits in, and an unexpected fourth line counts twice.
    EXPECT_EQ(r.Messages, c.messages) << c.name;
    EXPECT_EQ(r.Unusable, c.unusable) << c.name;
  }
}

TEST(ValidateFileList, AkasInReverseFileOrder) {
  Lines lines = With(Full(), 5, {13, "1:396/170.2"});
  lines.insert(lines.begin() + 5, {{13, "bad"}, {13, "3:33/3"}});
  ValidationResult r = Validate(EncodeList(lines));
  EXPECT_EQ(r.Messages, std::vector<std::string>{"Bad AKA address bad in line 6."});
  // The last AKA in the file comes first, the refused one leaves no gap, and an address without a
  // point gets point 0.
  EXPECT_EQ(r.Akas, (std::vector<NodeAddress>{{3, 33, 3, 0}, {1, 396, 170, 2}, {2, 250, 5, 0}}));
  EXPECT_FALSE(r.Unusable);
  EXPECT_TRUE(Validate(EncodeList(Plain())).Akas.empty());
}

// The AKAs a list gives are read as strictly as the server's own addresses,
// each once, never the list's own node, and at most the bound: what lies
// beyond it costs one message, however many lines follow.
TEST(ValidateFileList, AkasReadStrictlyOnceAndWithinTheBound) {
  auto withAkas = [](const std::vector<std::string>& akas) {
    Lines lines = Plain();
    Lines more;
    for (const std::string& a : akas) more.push_back({13, a});
    lines.insert(lines.begin() + 3, more.begin(), more.end());
    return EncodeList(lines);
  };
  std::vector<std::string> many, manyThenBad;
  for (int i = 1; i <= 300; ++i) many.push_back("2:250/" + std::to_string(i));
  manyThenBad = many;
  manyThenBad.insert(manyThenBad.begin() + 280, "2:50x0/1");
  std::vector<NodeAddress> bound;
  // Counts down because the result lists the last AKA taken first. The cast is needed since a
  // braced initializer doesn't allow narrowing from a variable int.
  for (int i = kMaxListAkas; i >= 1; --i) bound.push_back({2, 250, static_cast<int16_t>(i), 0});
  // An AKA equal to the list's address is dropped without a message: 1:396/17.0 is the same as
  // 1:396/17, but 1:396/17.1 is another address and stays. A repeat keeps its first place, so 5,
  // 6, 5 gives 6, 5 once reversed.
  struct Case {
    const char* name;
    std::vector<std::string> akas;
    std::vector<std::string> messages;
    std::vector<NodeAddress> taken;
  } cases[] = {
      {"trailing characters", {"2:250/5x", "2:250/6"}, {"Bad AKA address 2:250/5x in line 4."}, {{2, 250, 6, 0}}},
      {"beyond a header's numbers", {"1:1/65535"}, {"Bad AKA address 1:1/65535 in line 4."}, {}},
      {"negative point", {"1:1/1.-3"}, {"Bad AKA address 1:1/1.-3 in line 4."}, {}},
      {"the list's own address, quietly", {"1:396/17", "1:396/17.0", "1:396/17.1"}, {}, {{1, 396, 17, 1}}},
      {"a repeat, quietly", {"2:250/5", "2:250/6", "2:250/5"}, {}, {{2, 250, 6, 0}, {2, 250, 5, 0}}},
      {"beyond the bound", many, {"AKAs beyond 256 refused, from the one in line 260."}, bound},
      {"nothing is read beyond the bound", manyThenBad, {"AKAs beyond 256 refused, from the one in line 260."},
       bound},
  };
  for (const Case& c : cases) {
    ValidationResult r = Validate(withAkas(c.akas));
    EXPECT_EQ(r.Messages, c.messages) << c.name;
    EXPECT_EQ(r.Akas, c.taken) << c.name;
    // Refused, repeated and surplus AKAs cost the list nothing but the AKAs themselves.
    EXPECT_FALSE(r.Unusable) << c.name;
  }
}

TEST(ValidateFileList, UnusableListStillYieldsItsAkas) {
  ValidationResult r = Validate(EncodeList(With(Full(), 7, {5, "12"})));
  EXPECT_TRUE(r.Unusable);
  EXPECT_EQ(r.Akas, (std::vector<NodeAddress>{{1, 396, 170, 2}, {2, 250, 5, 0}}));
}

// "1-2" has only digits and hyphens, which is enough when ForcePhone is off, but it doesn't fit
// the configured pattern, which counts when it is on.
TEST(ValidateFileList, PhoneRuleFollowsForcePhone) {
  Lines lines = With(Plain(), 5, {5, "1-2"});
  EXPECT_EQ(Validate(EncodeList(lines), true).Messages,
            std::vector<std::string>{"Bad telephone number in line 5."});
  EXPECT_TRUE(Validate(EncodeList(lines), false).Messages.empty());
}

TEST(ValidateFileList, KeepsAtMostTheBoundOfMessagesButJudgesEveryLine) {
  Lines lines = First(Plain(), 6);
  // Each entry takes four lines and draws one warning, for its date, so 1500 entries exceed the
  // bound of messages.
  for (int i = 0; i < 1500; ++i) lines.insert(lines.end(), {{7, "F" + std::to_string(i)}, {8, "1"}, {9, "x"}, {10, "d"}});
  ValidationResult warned = Validate(EncodeList(lines));
  ASSERT_EQ(warned.Messages.size(), kMaxListMessages);
  EXPECT_EQ(warned.Messages.back(), "Bad file date for F999 in line " + std::to_string(6 + 999 * 4 + 3) + ".");
  EXPECT_FALSE(warned.Unusable);

  // This line comes after the message list is full, so its own message is not kept. The verdict
  // must still change, which means it can't be worked out from the stored messages.
  lines.push_back({5, "late error"});
  ValidationResult broken = Validate(EncodeList(lines));
  EXPECT_EQ(broken.Messages.size(), kMaxListMessages);
  EXPECT_TRUE(broken.Unusable);
}

TEST(ValidateFileList, LineNumbersPastSixteenBits) {
  Lines lines = First(Plain(), 6);
  for (int i = 0; i < 9000; ++i) lines.insert(lines.end(), {{7, "F"}, {8, "1"}, {9, "251103"}, {10, "d"}});
  lines.insert(lines.end(), {{7, "G"}, {8, "1"}, {9, "bad"}, {10, "d"}});
  // 6 + 36000 lines, then the date of the last entry.
  EXPECT_EQ(Validate(EncodeList(lines)).Messages,
            std::vector<std::string>{"Bad file date for G in line 36009."});
}

// The netfiles directory is never created, so the error is a missing path and not a missing file.
// It must leave the validator as an exception instead of becoming a message in the result.
TEST(ValidateFileList, MissingFileEndsTheRun) {
  TempDir dir;
  TestRun t(dir.Path());
  t.run.config.NetfilesPath = "netfiles";
  // Caught by hand because the code inside the exception matters as well as its type. FAIL()
  // leaves the test if nothing is thrown.
  try {
    ValidateFileList(t.run, "0118C011");
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::PathNotFound));
  }
}

// With force on, the number must match the format position by position: a digit for each "#", the
// hyphens in place, the same length. With force off the format is ignored, and digits and hyphens
// in any arrangement pass, even an empty text.
TEST(IsValidPhone, Rule) {
  struct Case {
    bool force;
    const char* format;
    const char* number;
    bool valid;
  } cases[] = {
      {true, "###-###-####", "555-123-4567", true},   {true, "###-###-####", "5551234567", false},
      {true, "###-###-####", "555 123 4567", false},  {true, "###-###-####", "555-1234-567", false},
      {true, "###-###-####", "555-123-456", false},   {true, "###-###-####", "555-123-45678", false},
      {true, "###-###-####", "555-12a-4567", false},  {true, "###-###-####", "", false},
      {true, "##-####", "12-3456", true},             {true, "##-####", "555-123-4567", false},
      {false, "###-###-####", "-", true},             {false, "###-###-####", "", true},
      {false, "###-###-####", "1-2--34567890123", true}, {false, "###-###-####", "555 1234", false},
      {false, "###-###-####", "555-CALL", false},
  };
  for (const Case& c : cases) {
    ServerConfig config;
    config.ForcePhone = c.force;
    config.PhoneFormat = c.format;
    EXPECT_EQ(IsValidPhone(config, c.number), c.valid) << c.format << " " << c.number;
  }
}

// The text must be digits alone, without a leading zero unless it is just "0". 65536 and 131072
// are there because their low 16 bits are all zero: a check that narrowed the number would take
// them for 0.
TEST(IsValidFileLength, Rule) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"0", true},      {"12", true},     {"32767", true},  {"202574", true}, {"65536", true},
      {"131072", true}, {"00", false},    {"", false},      {"12K", false},   {"K", false},
      {"065536", false}, {"-0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFileLength(c.text), c.valid) << c.text;
}

// Six digits exactly, as year, month and day: 930115 is 15 January. The month runs from 01 to 12
// and the day from 01 to at most 31. Years 00, 70 and 99 all pass, so the century plays no part. A
// leading blank is refused, not skipped.
TEST(IsValidFileDate, Rule) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"930115", true},  {"991231", true},   {"251103", true},  {"700115", true}, {"000101", true},
      {"791231", true},  {"931301", false},  {"930100", false}, {"930132", false}, {"930015", false},
      {"9301150", false}, {"93011", false},  {"", false},       {"A30115", false}, {" 30115", false},
      {"9A0115", false}, {"93XX15", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFileDate(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace zlx
