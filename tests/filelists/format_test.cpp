// Reading file-list lines: code bytes before line ends, cut values, the end.
#include "filelists/format.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;

// One list line as read. The defaulted equality lets a whole vector of lines be compared in one
// EXPECT_EQ.
struct Read {
  int Code;
  std::string Value;
  bool operator==(const Read&) const = default;
};

// Every line of a list as read with the three primitives, up to the end.
std::vector<Read> ReadAll(ListReader& in) {
  std::vector<Read> lines;
  // ReadValue gives at most 255 bytes, so NextLine must come before the next code is read: after
  // 300 x's the next code has to be 3, not a leftover x.
  for (int code = in.ReadCode(); code != kEndOfList; code = in.ReadCode()) {
    lines.push_back({code, in.ReadValue()});
    in.NextLine();
  }
  return lines;
}

// Takes the on-disk path: the bytes go through a real file, then to the overload above.
std::vector<Read> ReadAll(const std::string& bytes) {
  TempDir dir;
  dir.Write("l.asf", bytes);
  RealDisk disk(dir.Path());
  ListReader in(disk, "l.asf");
  return ReadAll(in);
}

TEST(ListReader, ReadsLines) {
  const std::string cut300(300, 'x');
  struct Case {
    const char* name;
    // Literals are split after an escape when a hex digit follows: "\x0a" "desc" unsplit would
    // take the d and e into the escape.
    std::string bytes;
    std::vector<Read> lines;
  } cases[] = {
      {"codes LF and CR open lines", "\x0d" "2:250/5\r\n\x0a" "desc\r\n\x0a\r\n\x0d\r\n",
       {{13, "2:250/5"}, {10, "desc"}, {10, ""}, {13, ""}}},
      {"LF inside a value is part of it", "\x0a" "a\nb\r\n\x07" "F\r\n", {{10, "a\nb"}, {7, "F"}}},
      {"value cut at 255, next line intact", "\x02" + cut300 + "\r\n\x03" "1:2/3\r\n",
       {{2, std::string(255, 'x')}, {3, "1:2/3"}}},
      {"CR alone ends a line", "\x01" "A\r\x02" "h\r\x03" "1:2/3\r", {{1, "A"}, {2, "h"}, {3, "1:2/3"}}},
      {"CR alone before code 10 swallows it", "\x06" "S\r\x0a" "d\r\n", {{6, "S"}, {'d', ""}}},
      {"Ctrl-Z ends the list", "\x01" "A\r\n\x1a\x02" "h\r\n", {{1, "A"}}},
      {"Ctrl-Z inside a value ends it", "\x01" "AB\x1a" "C\r\n\x02" "h\r\n", {{1, "AB"}}},
      {"last line without line end", "\x01" "A\r\n\x06" "S", {{1, "A"}, {6, "S"}}},
      {"empty file", "", {}},
      {"a value across the file's read buffer", "\x02" + std::string(70000, 'x') + "\r\n\x03" "1:2/3\r\n",
       {{2, std::string(255, 'x')}, {3, "1:2/3"}}},
  };
  // A list in memory reads as the same list on disk.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
    ListReader held(c.bytes);
    // Passing a ListReader picks the first overload, so no file is involved.
    EXPECT_EQ(ReadAll(held), c.lines) << c.name << ", in memory";
  }
}

TEST(ListReader, EndIsSeenRightAfterTheLastLine) {
  TempDir dir;
  dir.Write("l.asf", "\x06S\r\n\x07" "F\r\n");
  RealDisk disk(dir.Path());
  ListReader in(disk, "l.asf");
  // No NextLine is called in this test: after ReadRest the next ReadCode already gives the
  // following line's code.
  EXPECT_EQ(in.ReadCode(), LineSection);
  EXPECT_EQ(in.ReadRest(), "S");
  EXPECT_FALSE(in.AtEnd());
  EXPECT_EQ(in.ReadCode(), LineFileName);
  EXPECT_EQ(in.ReadRest(), "F");
  // True before any ReadCode has returned kEndOfList.
  EXPECT_TRUE(in.AtEnd());
  // Reading past the end is repeatable: kEndOfList again, with an empty rest between.
  EXPECT_EQ(in.ReadCode(), kEndOfList);
  EXPECT_EQ(in.ReadRest(), "");
  EXPECT_EQ(in.ReadCode(), kEndOfList);
}

}  // namespace
}  // namespace zlx
