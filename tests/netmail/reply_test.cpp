// Tests of the reply writer: header bytes and attribute bits, kludges,
// numbering, continuation at the line budget, and the other messages' headers.
#include "netmail/reply.h"

#include <gtest/gtest.h>

#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

// Low byte first, as the header stores its words: 0x0180 becomes the bytes 80 01.
std::string Word(uint16_t w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }

// Pads with NULs up to the width. The text must not be longer than the width, because the unsigned
// subtraction would wrap round and the string could not be built.
std::string Field(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), '\0');
}

// A request with both text fields at full width, since the header is compared byte for byte. The
// defaults are the plain case: another node writes to the server's main address.
InboundRequest Request(const std::string& orig = "1:100/5", const std::string& dest = "1:396/1") {
  InboundRequest r;
  r.FromName = Field("Joe User", 36);
  r.Subject = Field("request", 72);
  r.OrigAddress = ParseAddress(orig);
  r.DestAddress = ParseAddress(dest);
  return r;
}

// The message number is the counter plus one, and the counter is left at the number used: 41 gives
// 42.msg and 42.
TEST(ReplyWriter, WritesTheReplyHeaderKludgesAndClosingByteForByte) {
  StationRun s;
  s.run().counter = 41;
  InboundRequest r = Request();
  // The To field is the request's From name up to its NUL: what the sender's
  // software left after the NUL is not carried over.
  r.FromName = std::string("Joe User\0xyz", 12) + std::string(24, 'Q');
  ReplyWriter reply(s.run(), r);
  reply.Finish();

  // The header is 190 bytes: text fields of 36, 36 and 72, a date of 19 characters with its NUL,
  // and 13 words. Among the words, 5 and 1 are the destination and origin nodes, 396 and 100 the
  // origin and destination nets. The empty line before the closing lines belongs to a finished
  // reply.
  std::string expected = Field("Zanderlox V1.10", 36) + Field("Joe User", 36) + Field("Inquiry results.", 72) +
                         "22 Dec 26  10:30:00" + std::string(1, '\0') +
                         Word(0) + Word(5) + Word(1) + Word(0) + Word(396) + Word(100) + Word(1) +
                         Word(1) + Word(0) + Word(0) + Word(0) + Word(0x0180) + Word(0) +
                         "\x01INTL 1:100/5 1:396/1\r\n\x01PID: ZLOX 1.10\r\n\r\n" + ClosingLines();
  EXPECT_EQ(s.dir.Read("netmail/42.msg"), expected);
  EXPECT_EQ(s.run().counter, 42);
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"42.msg"});
}

// A name of 36 characters leaves no room for a NUL, so the end of the field has to stop the copy
// as well.
TEST(ReplyWriter, TheToFieldIsTheSendersNameUpToItsNul) {
  const std::string fullWidth(36, 'N');
  const struct {
    const char* what;
    std::string fromField, toField;
  } cases[] = {
      {"bytes after the NUL dropped", std::string("Joe\0\x01\xff", 6) + std::string(30, 'z'),
       Field("Joe", 36)},
      {"a name that fills the field", fullWidth, fullWidth},
      {"no name at all", std::string(36, '\0'), std::string(36, '\0')},
  };
  for (const auto& c : cases) {
    StationRun s;
    InboundRequest r = Request();
    r.FromName = c.fromField;
    ReplyWriter reply(s.run(), r);
    reply.Finish();
    // The To field starts right behind the 36 bytes of the From field.
    EXPECT_EQ(s.dir.Read("netmail/1.msg").substr(36, 36), c.toField) << c.what;
  }
}

// The point goes into the TOPT kludge alone: the header has point 0 and INTL names 1:396/1 without
// the .5. TOPT stands between INTL and PID, so it shifts PID to the third line.
TEST(ReplyWriter, AReplyToAPointGoesToItsNodeWithATopt) {
  StationRun s;
  InboundRequest r = Request("1:396/1.5", "1:396/1");
  ReplyWriter reply(s.run(), r);
  reply.Finish();
  StoredMessage m = LoadMessage(s.dir, "netmail/1.msg");
  EXPECT_EQ(m.Header.DestNode, 1);
  EXPECT_EQ(m.Header.DestPoint, 0);
  EXPECT_EQ(BodyLines(m.Text)[0], "\x01INTL 1:396/1 1:396/1");
  EXPECT_EQ(BodyLines(m.Text)[1], "\x01TOPT 5");
  EXPECT_EQ(BodyLines(m.Text)[2], "\x01PID: ZLOX 1.10");
}

// The AKA the sender wrote to must come back as the origin, in INTL and in the closing lines
// alike, rather than the main address 1:396/1.
TEST(ReplyWriter, TheOriginIsTheAddressTheRequestWentTo) {
  StationRun s("AKA 2:250/5\r\n");
  InboundRequest r = Request("2:250/9", "2:250/5");
  ReplyWriter reply(s.run(), r);
  reply.Finish();
  std::string text = LoadMessage(s.dir, "netmail/1.msg").Text;
  // The INTL line is 23 bytes long: the control byte, 20 characters and CR LF.
  EXPECT_EQ(text.substr(0, 23), "\x01INTL 2:250/9 2:250/5\r\n");
  EXPECT_EQ(ReplyContent(text, nullptr, "2:250/5"), "\r\n");
}

struct AttributeCase {
  bool KillSent;
  bool Private;
  const char* RouteFile;
  uint16_t Expected;
};

// The word is a sum of bits. 0x0100 is set in each case, KillSent adds 0x0080, a private request
// 0x0001, and a hold route 0x0200. So KillSent with HOLD gives 0x0100 + 0x0080 + 0x0200 = 0x0380.
// REQHOLD and BAR add nothing, nor does an empty route file or a HOLD line for another node than
// 1:100/5.
TEST(ReplyWriter, AttributeWordFromKillSentPrivacyAndRouteCode) {
  const AttributeCase cases[] = {
      {true, true, "NORM ALL\r\n", 0x0181},     {true, false, "NORM ALL\r\n", 0x0180},
      {false, false, "NORM ALL\r\n", 0x0100},   {true, false, "HOLD ALL\r\n", 0x0380},
      {false, true, "MAILHOLD ALL\r\n", 0x0301}, {false, false, "NOTIFYMAILHOLD ALL\r\n", 0x0300},
      {false, false, "REQHOLD ALL\r\n", 0x0100}, {false, false, "BAR ALL\r\n", 0x0100},
      {true, false, "", 0x0180},                 {false, false, "HOLD 1:5/5\r\n", 0x0100},
  };
  for (const AttributeCase& c : cases) {
    StationRun s;
    // The route file has to be there before the writer is built, as the attribute word depends on
    // it.
    s.dir.Write("zandrlox.rte", c.RouteFile);
    s.run().config.KillSent = c.KillSent;
    InboundRequest r = Request();
    r.Private = c.Private;
    ReplyWriter reply(s.run(), r);
    reply.Finish();
    EXPECT_EQ(LoadMessage(s.dir, "netmail/1.msg").Header.Attribute, c.Expected)
        << c.RouteFile << " killsent " << c.KillSent << " private " << c.Private;
  }
}

// A missing route file is no error: it is made with NORM ALL, which adds no hold bit, so the
// attribute is the same 0x0180 as in a plain reply.
TEST(ReplyWriter, AMissingRouteFileIsCreatedForTheHeader) {
  StationRun s;
  std::remove((s.dir / "zandrlox.rte").c_str());
  InboundRequest r = Request();
  ReplyWriter reply(s.run(), r);
  reply.Finish();
  EXPECT_EQ(s.dir.Read("zandrlox.rte"), "NORM ALL\r\n");
  EXPECT_EQ(s.t.Lines(), std::vector<std::string>{"Creating route file..."});
  EXPECT_EQ(LoadMessage(s.dir, "netmail/1.msg").Header.Attribute, 0x0180);
}

// Both ends are included. Each line ends in CR LF, which the tests rely on when they cut between
// the two bytes.
std::string NumberedLines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(ReplyWriter, CountedCopyContinuesAfterThe201stLine) {
  StationRun s;
  s.run().counter = 7;
  s.dir.Write("long.txt", NumberedLines(1, 250));
  InboundRequest r = Request();
  ReplyWriter reply(s.run(), r);
  reply.CopyIntoReply("long.txt", true);
  reply.Finish();

  bool continued = false;
  std::string first = ReplyContent(LoadMessage(s.dir, "netmail/8.msg").Text, &continued);
  EXPECT_TRUE(continued);
  // The first part ends at the CR of the 201st line ...
  EXPECT_EQ(first, NumberedLines(1, 201).substr(0, NumberedLines(1, 201).size() - 1));
  // ... and its LF opens the next message's text after the kludge lines.
  StoredMessage second = LoadMessage(s.dir, "netmail/9.msg");
  EXPECT_EQ(second.Text.substr(0, 41), "\x01INTL 1:100/5 1:396/1\r\n\x01PID: ZLOX 1.10\r\n\n");
  EXPECT_EQ(ReplyContent(second.Text, &continued), "\n" + NumberedLines(202, 250) + "\r\n");
  EXPECT_FALSE(continued);
  // The continuation repeats the whole header, date and attribute included; only the file's number
  // tells the parts apart.
  EXPECT_EQ(EncodeHeader(second.Header), EncodeHeader(LoadMessage(s.dir, "netmail/8.msg").Header));
  EXPECT_EQ(s.run().counter, 9);
}

// Every message the reply left in the netmail directory, in number order, whole.
std::string AllMessages(const TempDir& dir) {
  // Numbers are tried from 1 up to the first gap. The bar after each message keeps the boundaries
  // visible, so text that moved from one message to the next would show as a difference.
  std::string all;
  for (int n = 1; dir.Exists("netmail/" + std::to_string(n) + ".msg"); ++n)
    all += dir.Read("netmail/" + std::to_string(n) + ".msg") + "|";
  return all;
}

// Text in memory followed by the rest in a file makes the same messages as
// the whole text copied from one file, wherever the text is split: at the
// 201st CR (its LF then opens the file), inside a line, with nothing in
// memory or nothing in the file, with a Ctrl-Z in memory (the file is not
// read) or in the file, and in a reply that is cut at its limit.
TEST(ReplyWriter, CopyFromMemoryThenFileMatchesTheCopyOfOneFile) {
  const std::string lines = NumberedLines(1, 450);
  // Leaving off the last byte, the LF, puts the split inside a line end, and the rest file then
  // begins with that LF.
  const std::size_t at201 = NumberedLines(1, 201).size() - 1;  // just after the 201st CR
  struct Case {
    const char* what;
    std::string text;
    // Bytes before this offset are held in memory and the others go to the rest file. The full
    // size leaves the file empty, and 0 leaves nothing in memory.
    std::size_t split;
    const char* config;
  };
  // The Ctrl-Z cases differ in which side of the split at 2000 the byte falls: at 500 it is in
  // memory, at 3000 it is 1000 bytes into the file.
  const Case cases[] = {
      {"after the 201st CR", lines, at201, ""},
      {"before the 201st CR", lines, at201 - 1, ""},
      {"inside a line", lines, 1000, ""},
      {"all in memory", lines, lines.size(), ""},
      {"all in the file", lines, 0, ""},
      {"a Ctrl-Z in memory", lines.substr(0, 500) + "\x1A" + lines.substr(500), 2000, ""},
      {"a Ctrl-Z in the file", lines.substr(0, 3000) + "\x1A" + lines.substr(3000), 2000, ""},
      {"cut at the limit, after the CR", lines, at201, "MAXREPLY 1\r\n"},
      {"cut at the limit, inside a line", lines, 3000, "MAXREPLY 2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationRun whole(c.config);
    whole.dir.Write("all.txt", c.text);
    InboundRequest r = Request();
    {
      ReplyWriter reply(whole.run(), r);
      // Both writers start with three lines already counted, so the copy must go on from a budget
      // that is not zero.
      reply.Count(3);
      reply.CopyIntoReply("all.txt", true);
      reply.Finish();
    }
    StationRun split(c.config);
    split.dir.Write("rest.txt", c.text.substr(c.split));
    {
      ReplyWriter reply(split.run(), r);
      reply.Count(3);
      reply.CopyHeldIntoReply(std::string_view(c.text).substr(0, c.split), "rest.txt");
      reply.Finish();
    }
    EXPECT_EQ(AllMessages(split.dir), AllMessages(whole.dir));
    // Equal counters show that both ways used up the same message numbers.
    EXPECT_EQ(split.run().counter, whole.run().counter);
  }
}

// The 300 lines in memory are more than one message holds, so a continuation has begun by the time
// the file is read. The writer lives inside the lambda: the exception destroys it before the
// directory is looked at.
TEST(ReplyWriter, AFailingRestFileEndsTheCopyWithItsError) {
  FaultyStationRun s;
  s.dir.Write("rest.txt", NumberedLines(1, 10));
  s.disk.FailOn(FaultyDisk::kRead, "rest.txt", Code(DosCode::ReadFault));
  InboundRequest r = Request();
  EXPECT_EQ(CodeOf([&] {
              ReplyWriter reply(s.run, r);
              reply.CopyHeldIntoReply(NumberedLines(1, 300), "rest.txt");
              reply.Finish();
            }),
            Code(DosCode::ReadFault));
  EXPECT_TRUE(s.dir.List("netmail").empty());  // the part written before is gone too
}

// Without counting, 300 lines stay in one message although a counted copy would break after 201,
// and the budget is left at 0 for what follows. The word behind the Ctrl-Z must not appear.
TEST(ReplyWriter, UncountedCopyStaysInOneMessageAndStopsAtCtrlZ) {
  StationRun s;
  s.dir.Write("motd.txt", NumberedLines(1, 300) + "\x1A" + "after");
  InboundRequest r = Request();
  ReplyWriter reply(s.run(), r);
  reply.CopyIntoReply("motd.txt", false);
  EXPECT_EQ(reply.LineBudget, 0);
  reply.Finish();
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text), NumberedLines(1, 300) + "\r\n");
  EXPECT_FALSE(s.dir.Exists("netmail/2.msg"));
}

// Exactly 200 counted lines still fit. One more starts message 2 and sets the budget back to 0,
// and the message left behind is marked as continued even though it has no text.
TEST(ReplyWriter, ContinuationRuleFiresOnlyAbove200) {
  StationRun s;
  InboundRequest r = Request();
  ReplyWriter reply(s.run(), r);
  reply.Count(200);
  reply.ApplyContinuationRule();
  EXPECT_EQ(reply.Number(), 1);
  reply.Count(1);
  reply.ApplyContinuationRule();
  EXPECT_EQ(reply.Number(), 2);
  EXPECT_EQ(reply.LineBudget, 0);
  reply.Finish();
  bool continued = false;
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text, &continued), "");
  EXPECT_TRUE(continued);
}

// Until Finish, a directory listing shows nothing, so another program cannot pick up a partial
// message.
TEST(ReplyWriter, AMessageIsOnlyVisibleOnceComplete) {
  StationRun s;
  InboundRequest r = Request();
  {
    ReplyWriter reply(s.run(), r);
    reply.Line("partial");
    EXPECT_TRUE(s.dir.List("netmail").empty());
    reply.Finish();
  }
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"1.msg"});
  // A reply abandoned half-way (the run failed) leaves nothing behind.
  {
    // This writer goes out of scope without Finish, which must discard its text.
    ReplyWriter reply(s.run(), r);
    reply.Line("partial");
  }
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"1.msg"});
}

// Both building the writer and finishing it stand inside the try, so the error may come from
// either step.
TEST(ReplyWriter, AFailedWriteEndsTheRunAndLeavesNoHalfMessage) {
  FaultyStationRun s;
  s.disk.FailOn(FaultyDisk::kWrite, "netmail", Code(DosCode::DiskFull));
  try {
    InboundRequest r = Request();
    ReplyWriter reply(s.run, r);
    reply.Finish();
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::DiskFull));
  }
  EXPECT_TRUE(s.dir.List("netmail").empty());
}

// 32767 is the last number, the largest a signed 16-bit value can hold. From a counter of 32767
// even the first message fails, when the writer is built.
TEST(ReplyWriter, NumbersStopAt32767) {
  StationRun s;
  s.run().counter = 32767;
  InboundRequest first = Request();
  EXPECT_THROW(ReplyWriter(s.run(), first), NetmailFull);
  EXPECT_TRUE(s.dir.List("netmail").empty());

  // A continuation that would pass the last number stops the whole reply:
  // no part of it goes in place, so the request is answered whole after
  // the directory has been renumbered.
  s.run().counter = 32766;
  InboundRequest r = Request();
  {
    ReplyWriter reply(s.run(), r);
    // The first part has taken 32767, so the continuation would need 32768.
    reply.Count(201);
    EXPECT_THROW(reply.ApplyContinuationRule(), NetmailFull);
    EXPECT_EQ(s.run().counter, 32767);
  }
  EXPECT_TRUE(s.dir.List("netmail").empty());
}

// Such a message takes its number, 12, from the caller. Its origin follows the destination's zone:
// zone 2 selects the AKA 2:250/5. The point .4 is dropped without a TOPT line, and unlike a reply
// there is no empty line before the closing lines.
TEST(WriteMessageHeader, DescriptorMessagesHaveNoToptAndTheRouteBitOfDest) {
  StationRun s("AKA 2:250/5\r\n");
  s.dir.Write("zandrlox.rte", "MAILHOLD 2:250/9\r\nNORM ALL\r\n");
  MessageDescriptor d = SysopDescriptor(s.run(), "File List Response.", ParseAddress("2:250/9.4"));
  EXPECT_EQ(AddressText(d.Orig), "2:250/5");
  auto msg = WriteMessageHeader(s.run(), d, 12);
  msg->WriteClosingLines(d.Orig);
  StoredMessage m = LoadMessage(s.dir, "netmail/12.msg");
  EXPECT_EQ(m.From(), "Zanderlox V1.10");
  EXPECT_EQ(m.To(), "Sysop");
  EXPECT_EQ(m.Subject(), "File List Response.");
  // The point 2:250/9.4 is not the node 2:250/9: NORM ALL is its line.
  EXPECT_EQ(m.Header.Attribute, 0x0180);
  EXPECT_EQ(m.Header.DestZone, 2);
  EXPECT_EQ(m.Header.DestPoint, 0);
  EXPECT_EQ(m.Text, "\x01INTL 2:250/9 2:250/5\r\n\x01PID: ZLOX 1.10\r\n" + ClosingLines("2:250/5"));
}

}  // namespace
}  // namespace zlx::test
