// Stored messages: the 190-byte header, reading text lines, and the kludge and
// closing lines of every message the server writes.
#include "netmail/message.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;
using test::TestRun;

// A string literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the NUL the compiler appends, so N - 1 drops that one and keeps those written in the
  // literal: "a\0b" has N = 4 and gives 3 bytes. Building the string from the pointer alone would
  // stop at the first NUL.
  return std::string(text, N - 1);
}

// Every word gets a different value whose two bytes also differ, so a swapped byte order or two
// exchanged fields cannot pass. TimesRead 0x0102, for example, must be stored as 02 at offset 164
// and 01 at 165.
TEST(MessageHeader, WordsAreLittleEndianAtTheirOffsets) {
  MessageHeader h;
  h.TimesRead = 0x0102;
  h.DestNode = 0x0304;
  h.OrigNode = 0x0506;
  h.Cost = 0x0708;
  h.OrigNet = 0x090A;
  h.DestNet = 0x0B0C;
  h.DestZone = 0x0D0E;
  h.OrigZone = 0x0F10;
  h.DestPoint = 0x1112;
  h.OrigPoint = 0x1314;
  h.ReplyTo = 0x1516;
  h.Attribute = 0x0181;
  h.NextReply = 0xFFFE;
  std::string bytes = EncodeHeader(h);
  // Must stop the test on failure, because the loop below indexes up to byte 189.
  ASSERT_EQ(bytes.size(), kHeaderSize);
  const struct {
    std::size_t offset;
    uint16_t value;
  } words[] = {{164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
               {174, 0x0B0C}, {176, 0x0D0E}, {178, 0x0F10}, {180, 0x1112}, {182, 0x1314},
               {184, 0x1516}, {186, 0x0181}, {188, 0xFFFE}};
  for (const auto& w : words) {
    // Plain char may be signed; without the cast the byte 0xFE could compare as -2 instead of 254.
    EXPECT_EQ(static_cast<unsigned char>(bytes[w.offset]), w.value & 0xFF) << w.offset;
    EXPECT_EQ(static_cast<unsigned char>(bytes[w.offset + 1]), w.value >> 8) << w.offset;
  }
  MessageHeader back = DecodeHeader(bytes);
  EXPECT_EQ(back.DestZone, 0x0D0E);
  EXPECT_EQ(back.OrigNet, 0x090A);
  EXPECT_EQ(back.Attribute, 0x0181);
  EXPECT_EQ(back.NextReply, 0xFFFE);
}

// The four text fields take 36, 36, 72 and 20 bytes, which add up to 164, the offset of the first
// word.
TEST(MessageHeader, TextFieldsAreNulPaddedOrCut) {
  MessageHeader h;
  h.FromName = "Joe User";
  h.ToName = std::string(36, 'T');     // fills its field with no NUL
  h.Subject = std::string(80, 'S');    // cut to 72
  h.Date = "05 Mar 93  14:07:09";
  std::string bytes = EncodeHeader(h);
  EXPECT_EQ(bytes.substr(0, 36), "Joe User" + std::string(28, '\0'));
  EXPECT_EQ(bytes.substr(36, 36), std::string(36, 'T'));
  EXPECT_EQ(bytes.substr(72, 72), std::string(72, 'S'));
  // The length is given because the field includes its NUL: 19 characters of date and time plus
  // one.
  EXPECT_EQ(bytes.substr(144, 20), std::string("05 Mar 93  14:07:09\0", 20));
  MessageHeader back = DecodeHeader(bytes);
  // Decoding keeps the field at its full width, padding included; FieldText is what cuts it to the
  // 8 characters of the name.
  EXPECT_EQ(back.FromName.size(), 36u);
  EXPECT_EQ(FieldText(back.FromName), "Joe User");
  EXPECT_EQ(FieldText(back.ToName), std::string(36, 'T'));
  EXPECT_EQ(FieldText(back.Subject), std::string(72, 'S'));
  // Bytes after the first NUL are not part of the text.
  EXPECT_EQ(FieldText(std::string("Bob\0junk", 8)), "Bob");
  EXPECT_EQ(PadField("abc", 5), std::string("abc\0\0", 5));
}

// Of the 40 bytes, 36 fill FromName and the last 4 begin ToName. Fields the input does not reach
// come out as zeros instead of causing an error.
TEST(MessageHeader, ShortInputReadsAsZeros) {
  MessageHeader h = DecodeHeader(std::string(40, 'x'));
  EXPECT_EQ(h.FromName, std::string(36, 'x'));
  EXPECT_EQ(FieldText(h.ToName), "xxxx");
  EXPECT_EQ(h.DestZone, 0);
  EXPECT_EQ(h.Attribute, 0);
}

TEST(DateField, TwentyBytesTwoDigitYear) {
  EXPECT_EQ(DateField({1993, 3, 5, 14, 7, 9}), std::string("05 Mar 93  14:07:09\0", 20));
  EXPECT_EQ(DateField({2005, 11, 30, 0, 0, 0}), std::string("30 Nov 05  00:00:00\0", 20));
}

// The separator is added only when the configured path does not already end in one, and the number
// is written without leading zeros.
TEST(MessagePath, OneBackslash) {
  EXPECT_EQ(MessagePath("netmail", 123), "netmail\\123.msg");
  EXPECT_EQ(MessagePath("netmail\\", 7), "netmail\\7.msg");
}

// One result of ReadMessageLine: the text and the returned flag, which is true when no further
// line follows. The defaulted comparison lets whole vectors of lines be checked at once.
struct Line {
  std::string text;
  bool end;
  bool operator==(const Line&) const = default;
};
// Lets gtest print the lines readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << '"' << l.text << "\" " << l.end; }

// Reads every line of a message text with ReadMessageLine.
std::vector<Line> MessageLines(const std::string& text) {
  TempDir dir;
  dir.Write("1.msg", std::string(kHeaderSize, 'h') + text);
  RealDisk disk(dir.Path());
  InFile in(disk, "1.msg");
  // Moves past the header, so that the reader starts at the first byte of the text.
  in.ReadBytes(kHeaderSize);
  MessageTextReader reader(in);
  std::vector<Line> lines;
  // The bound turns a reader that never reports the end into a failed comparison instead of an
  // endless loop.
  for (int guard = 0; guard < 100; ++guard) {
    Line l;
    l.end = reader.ReadMessageLine(l.text);
    lines.push_back(l);
    // The line is stored before this test because the end is reported together with the last line,
    // not by an extra empty one after it.
    if (l.end) break;
  }
  return lines;
}

// The end flag must already be set on ZONES in "HELP\rZONES\r" followed by a NUL, so a closing CR
// does not produce another empty line. Trailing spaces are dropped while leading ones and tabs
// stay, and the byte 0x8D disappears like LF. An empty text still gives one empty line.
TEST(ReadMessageLine, LinesOfAStoredText) {
  // The explicit length is needed: "\0" taken as a C string would be empty.
  const std::string n("\0", 1);
  const std::string s253(253, 'a'), s254(254, 'b'), s300(300, 'c');
  struct Case {
    std::string text;
    std::vector<Line> lines;
  } cases[] = {
      {"HELP\rZONES\r" + n, {{"HELP", false}, {"ZONES", true}}},
      {"HELP\r\nZONES\r\n" + n, {{"HELP", false}, {"ZONES", true}}},
      // LF alone ends no line: the LF bytes are dropped.
      {"HELP\nZONES\n" + n, {{"HELPZONES", true}}},
      {"HE\x8dLP\r\n\x8dZONES\r" + n, {{"HELP", false}, {"ZONES", true}}},
      {"HELP\rZONES" + n, {{"HELP", false}, {"ZONES", true}}},
      // A NUL ends the text; what follows it belongs to no line.
      {"A\r" + n + "B\r", {{"A", true}}},
      {"A" + n + "\rB\r", {{"A", true}}},
      {"A\rB\x1a" "C\r", {{"A", false}, {"B", true}}},
      {"A\rB", {{"A", false}, {"B", true}}},
      {"", {{"", true}}},
      {n, {{"", true}}},
      {"HELP   \r  \r" + n, {{"HELP", false}, {"", true}}},
      {"\r\rX\r" + n, {{"", false}, {"", false}, {"X", true}}},
      {"  PROG x\r" + n, {{"  PROG x", true}}},
      {"\x01MSGID: 1:2/3 abc\rtext\r" + n, {{"\x01MSGID: 1:2/3 abc", false}, {"text", true}}},
      {"a\tb\r" + n, {{"a\tb", true}}},
      // At most 253 characters; the rest of a longer line is skipped.
      {s253 + "\rNEXT\r" + n, {{s253, false}, {"NEXT", true}}},
      {s254 + "\rNEXT\r" + n, {{std::string(253, 'b'), false}, {"NEXT", true}}},
      {s300 + "\r\nNEXT\r" + n, {{std::string(253, 'c'), false}, {"NEXT", true}}},
      {s254 + n, {{std::string(253, 'b'), true}}},
      {std::string(252, 'd') + "  \rNEXT" + n, {{std::string(252, 'd'), false}, {"NEXT", true}}},
  };
  // Only the first 40 characters label a failure, as some texts run to 300.
  for (const Case& c : cases) EXPECT_EQ(MessageLines(c.text), c.lines) << c.text.substr(0, 40);
}

struct Written {
  std::vector<std::string> files;
  std::string text;  // the bytes after the header
};

// Writes message 5 with the given body and closing lines, then returns the directory listing and
// the stored text. The inner block destroys the writer before the file is read back.
Written WriteMessage(const NodeAddress& origin, const std::string& originLine,
                     const std::function<void(MessageWriter&)>& body) {
  TempDir dir;
  dir.MakeDir("netmail");
  TestRun t(dir.Path());
  t.run.config.NetmailPath = "netmail";
  t.run.config.OriginLine = originLine;
  MessageHeader h;
  h.FromName = kServerFromName;
  {
    MessageWriter msg(t.run, 5, h);
    body(msg);
    msg.WriteClosingLines(origin);
  }
  Written w{dir.List("netmail"), ""};
  std::string bytes = dir.Read("netmail/5.msg");
  // substr throws when the start lies past the end, so a file shorter than a header leaves the
  // text empty and the caller's comparison fails instead.
  if (bytes.size() >= kHeaderSize) w.text = bytes.substr(kHeaderSize);
  return w;
}

// The NUL stands after the origin line and before the final CR LF. An empty origin text keeps its
// surrounding spaces, hence two before the bracket, and the point is shown only when it is not
// zero: 1:396/1 but 2:250/5.3.
TEST(MessageWriter, ClosingLinesEndTheFile) {
  Written w = WriteMessage({1, 396, 1, 0}, "Test Archive Server", [](MessageWriter& m) { m.Line("body"); });
  EXPECT_EQ(w.files, (std::vector<std::string>{"5.msg"}));
  EXPECT_EQ(w.text, Bytes("body\r\n--- Zanderlox V1.10  \r\n * Origin: Test Archive Server (1:396/1)\0\r\n"));

  w = WriteMessage({2, 250, 5, 3}, "", [](MessageWriter&) {});
  EXPECT_EQ(w.text, Bytes("--- Zanderlox V1.10  \r\n * Origin:  (2:250/5.3)\0\r\n"));
}

TEST(MessageWriter, NulFromOutsideIsWrittenAsQuestionMark) {
  // Only the closing NUL may end the text: one inside a line from a list or
  // a text file would hide the rest of the message.
  Written w = WriteMessage({1, 396, 1, 0}, "O", [](MessageWriter& m) {
    // Line, Write and Put are each given a NUL, since all three must replace it. Write and Put add
    // no line end, so their output joins into "?c?" until the empty Line closes it.
    m.Line(std::string("a\0b", 3));
    m.Write(std::string("\0c", 2));
    m.Put('\0');
    m.Line("");
  });
  EXPECT_EQ(w.text, Bytes("a?b\r\n?c?\r\n--- Zanderlox V1.10  \r\n * Origin: O (1:396/1)\0\r\n"));
}

// INTL carries both addresses with their points removed. Point 5 appears in a TOPT line of its
// own, while the second address's point 7 is in none of the three lines checked. With zero points
// there is no TOPT, so PID moves up to second place.
TEST(MessageWriter, KludgeLinesFirstWithoutPoints) {
  Written w = WriteMessage({1, 396, 1, 0}, "O", [](MessageWriter& m) {
    WriteKludges(m, {1, 396, 1, 5}, {2, 250, 5, 7}, 5);
  });
  std::vector<std::string> lines = test::BodyLines(w.text);
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\x01INTL 1:396/1 2:250/5");
  EXPECT_EQ(lines[1], "\x01TOPT 5");
  EXPECT_EQ(lines[2], "\x01PID: ZLOX 1.10");

  w = WriteMessage({1, 396, 1, 0}, "O", [](MessageWriter& m) { WriteKludges(m, {1, 100, 5, 0}, {1, 396, 1, 0}, 0); });
  lines = test::BodyLines(w.text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\x01INTL 1:100/5 1:396/1");
  EXPECT_EQ(lines[1], "\x01PID: ZLOX 1.10");
}

// The writer goes out of scope without WriteClosingLines, so its destructor has to remove the
// temporary file. While it is open the text exists only as 9.$$$, never under the .msg name.
TEST(MessageWriter, UnfinishedMessageLeavesNothing) {
  TempDir dir;
  dir.MakeDir("netmail");
  TestRun t(dir.Path());
  t.run.config.NetmailPath = "netmail";
  {
    MessageWriter msg(t.run, 9, MessageHeader{});
    msg.Line("half a reply");
    EXPECT_EQ(dir.List("netmail"), (std::vector<std::string>{"9.$$$"}));
  }
  EXPECT_TRUE(dir.List("netmail").empty());
}

}  // namespace
}  // namespace zlx
