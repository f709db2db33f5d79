// Request parsing: the sender and addresses from the header and the
// MSGID/INTL/FMPT kludges, and one command per text line.
#include "netmail/request.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "netmail/message.h"
#include "service/commands.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::NetmailStation;
using test::TestMessage;

// Outcome of one parse, held apart from the station that produced it. The station is local to
// Parse, so everything a test checks has to be copied in here before Parse returns.
struct Parsed {
  InboundRequest request;
  std::vector<std::string> console;
  std::vector<std::string> log;
  // Whether the message file is still on disk after parsing.
  bool fileKept = false;
};

// Each call builds a fresh station and stores the message as number 1, so neither log lines nor
// files carry over from one case to the next. The path checked for fileKept has to match that
// number.
Parsed Parse(const TestMessage& m, bool logOn = true) {
  NetmailStation s(logOn);
  std::string path = s.Put(1, m.Encode());
  Parsed p;
  p.request = ParseRequest(s.run(), path, kRequestWords);
  p.console = s.t->Lines();
  p.log = s.LogTexts();
  p.fileKept = s.dir.Exists("netmail/1.msg");
  return p;
}

// Sets the text lines alone; sender, addresses and subject stay at the TestMessage defaults, which
// the expected "Joe User at 1:100/5" relies on.
TestMessage WithLines(std::vector<std::string> lines) {
  TestMessage m;
  m.Lines = std::move(lines);
  return m;
}

// An entry as text: "S<kind> <term>" for a search, "C<code> <argument>" otherwise.
std::vector<std::string> Entries(const InboundRequest& r) {
  // Searches come out before commands wherever they stood in the message, so a comparison shows
  // the order within each list but not between the two. The enum values are printed as numbers,
  // and an empty term or argument leaves a trailing blank, as in "S1 ".
  std::vector<std::string> out;
  for (const SearchEntry& s : r.SearchList) out.push_back("S" + std::to_string(static_cast<int>(s.Kind)) + " " + s.Term);
  for (const CommandEntry& c : r.CommandList) out.push_back("C" + std::to_string(static_cast<int>(c.Code)) + " " + c.Argument);
  return out;
}

// HELP, LISTNODES and the like must be the whole line apart from trailing blanks: "HELP ME" and "
// HELP" fall through to code 2, which keeps the full line in upper case. Commands that take a word
// allow a leading blank and use only the first word after them. Kludge, tear, origin and blank
// lines give no entry.
TEST(ParseRequest, CommandLines) {
  struct Case {
    std::string line;
    std::vector<std::string> entries;
    // False both for lines that give no entry and for unrecognised ones, which are listed under
    // code 2 without a "Command:" line.
    bool logged;
  } cases[] = {
      {"prog zmodem", {"S1 ZMODEM"}, true},
      {"PROG", {"S1 "}, true},
      {"Prog  zmodem  extra", {"S1 ZMODEM"}, true},
      {" PROG zmodem", {"S1 ZMODEM"}, true},
      {"what editor", {"S2 EDITOR"}, true},
      {"key zip", {"S3 ZIP"}, true},
      {"keyword archiver", {"S4 ARCHIVER"}, true},
      {"KEYWORDS x", {"C2 KEYWORDS X"}, false},
      {"PROGRAM x", {"C2 PROGRAM X"}, false},
      {"help", {"C1 "}, true},
      {"HELP   ", {"C1 "}, true},
      {"HELP ME", {"C2 HELP ME"}, false},
      {" HELP", {"C2  HELP"}, false},
      {"HELP\tME", {"C2 HELP\tME"}, false},
      {"listnodes", {"C3 "}, true},
      {"LISTNODES all", {"C2 LISTNODES ALL"}, false},
      {"Zones", {"C4 "}, true},
      {"reginfo", {"C5 "}, true},
      {"register 1:2/3", {"C6 1:2/3"}, true},
      {"REGISTER", {"C6 "}, true},
      {"LISTMAGIC 1:396/1", {"C7 1:396/1"}, true},
      {"LISTMAGIC", {"C7 "}, true},
      {"listsections files", {"C8 FILES"}, true},
      {" LISTAKA 1:2/3 more", {"C9 1:2/3"}, true},
      {"LISTAKA", {"C9 "}, true},
      {"SEEN-BY: 1/2", {"C2 SEEN-BY: 1/2"}, false},
      {"--- tear line", {}, false},
      {"---", {}, false},
      {" * Origin: Some BBS (1:2/3)", {}, false},
      {" * origin: lower case", {"C2  * ORIGIN: LOWER CASE"}, false},
      {"-- two dashes", {"C2 -- TWO DASHES"}, false},
      {"", {}, false},
      {"    ", {}, false},
      {"\x01PID: X", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p = Parse(WithLines({c.line}));
    EXPECT_EQ(Entries(p.request), c.entries);
    std::vector<std::string> log;
    // The log keeps leading and inner blanks and the words the entry drops: "Prog  zmodem  extra"
    // is logged as "PROG  ZMODEM  EXTRA" while its term is just ZMODEM.
    if (c.logged) log.push_back("Command: " + UpperCase(TrimRight(c.line)));
    log.push_back("Processed message from Joe User at 1:100/5.");
    EXPECT_EQ(p.log, log);
  }
}

TEST(ParseRequest, ListsKeepMessageOrder) {
  Parsed p = Parse(WithLines({"HELP", "ZONES", "PROG X", "what y", "nonsense"}));
  // In message order: the dispatcher walks CommandList backwards, newest first.
  EXPECT_EQ(Entries(p.request),
            (std::vector<std::string>{"S1 X", "S2 Y", "C1 ", "C4 ", "C2 NONSENSE"}));
  // "nonsense" is in CommandList but has no log line of its own.
  EXPECT_EQ(p.log, (std::vector<std::string>{"Command: HELP", "Command: ZONES", "Command: PROG X",
                                             "Command: WHAT Y", "Processed message from Joe User at 1:100/5."}));
  EXPECT_TRUE(p.console.empty());
}

// A subject is private if the letters "pvt" stand together anywhere in it, in any case, so "PVTX"
// counts and "p v t" does not.
TEST(ParseRequest, SenderSubjectAndPrivacy) {
  struct Case {
    const char* subject;
    bool priv;
  } cases[] = {{"pvt request", true}, {"Request", false}, {"PVTX", true}, {"my Pvt", true}, {"p v t", false}};
  for (const Case& c : cases) {
    TestMessage m;
    m.Subject = c.subject;
    InboundRequest r = Parse(m).request;
    EXPECT_EQ(r.Private, c.priv) << c.subject;
    EXPECT_EQ(FieldText(r.Subject), c.subject);
    // The field keeps its fixed width of 72 however short the subject is.
    EXPECT_EQ(r.Subject.size(), 72u);
  }
  TestMessage m;
  Parsed p = Parse(m);
  // 8 characters of name and 28 NULs fill the 36 of the field.
  EXPECT_EQ(p.request.FromName, "Joe User" + std::string(28, '\0'));
  // A name that fills the field has no NUL to end it, so the reader must stop at the width and
  // still keep the last character.
  m.From = std::string(36, 'F');
  p = Parse(m);
  EXPECT_EQ(p.request.FromName, std::string(36, 'F'));
  EXPECT_EQ(p.log.back(), "Processed message from " + std::string(36, 'F') + " at 1:100/5.");
}

// MSGID gives the origin's zone, net and node and the destination's zone, but only while no INTL
// line has come before it, even an incomplete one. FMPT decides the origin's point over an INTL
// word, whichever comes first, and one without a number sets it to 0.
TEST(ParseRequest, KludgesCorrectTheAddresses) {
  struct Case {
    const char* what;
    // Zone, net, node, point: {2, 10, 20, 0} is 2:10/20.
    NodeAddress headerDest, headerOrig;
    // "\x01" stands as a separate literal before FMPT because F is a hex digit and would otherwise
    // be read into the escape. INTL and MSGID need no such split.
    std::vector<std::string> lines;
    NodeAddress dest, orig;
  } cases[] = {
      {"header only", {2, 10, 20, 0}, {1, 5, 6, 0}, {"HELP"}, {2, 10, 20, 0}, {1, 5, 6, 0}},
      {"INTL then FMPT; later MSGID ignored",
       {1, 1, 1, 0},
       {1, 1, 2, 0},
       {"\x01INTL 2:10/20 1:5/6", "\x01" "FMPT 3", "\x01MSGID: 1:7/8 1"},
       {2, 10, 20, 0},
       {1, 5, 6, 3}},
      {"MSGID drops point and domain", {0, 10, 20, 0}, {0, 1, 1, 0}, {"\x01MSGID: 1:5/6.3@net 1234"},
       {1, 10, 20, 0}, {1, 5, 6, 0}},
      {"MSGID after FMPT keeps the point", {1, 10, 20, 0}, {1, 1, 1, 0},
       {"\x01" "FMPT 3", "\x01MSGID: 2:5/6 1"}, {2, 10, 20, 0}, {2, 5, 6, 3}},
      {"FMPT after MSGID", {1, 10, 20, 0}, {1, 1, 1, 0}, {"\x01MSGID: 2:5/6 1", "\x01" "FMPT 3"},
       {2, 10, 20, 0}, {2, 5, 6, 3}},
      {"INTL after FMPT keeps the point", {1, 10, 20, 0}, {1, 1, 1, 0},
       {"\x01" "FMPT 3", "\x01INTL 2:10/20 1:5/6"}, {2, 10, 20, 0}, {1, 5, 6, 3}},
      {"FMPT, INTL, MSGID as a tosser writes them", {1, 10, 20, 0}, {1, 1, 1, 0},
       {"\x01" "FMPT 3", "\x01INTL 2:10/20 1:5/6", "\x01MSGID: 1:5/6.3 1"}, {2, 10, 20, 0},
       {1, 5, 6, 3}},
      {"FMPT over the point of an INTL word, before or after", {1, 1, 1, 0}, {1, 1, 2, 0},
       {"\x01" "FMPT 3", "\x01INTL 2:10/20 1:5/6.7"}, {2, 10, 20, 0}, {1, 5, 6, 3}},
      {"FMPT 0 over the point of an INTL word", {1, 1, 1, 0}, {1, 1, 2, 0},
       {"\x01INTL 2:10/20 1:5/6.7", "\x01" "FMPT 0"}, {2, 10, 20, 0}, {1, 5, 6, 0}},
      {"INTL words with points", {1, 1, 1, 0}, {1, 1, 2, 0}, {"\x01INTL 2:10/20.4 1:5/6.7"}, {2, 10, 20, 4},
       {1, 5, 6, 7}},
      {"INTL with one word: unchanged, but MSGID now ignored", {2, 10, 20, 0}, {1, 5, 6, 0},
       {"\x01INTL 2:10/20", "\x01MSGID: 3:7/8 1"}, {2, 10, 20, 0}, {1, 5, 6, 0}},
      {"bad MSGID ignored", {2, 10, 20, 0}, {1, 5, 6, 0}, {"\x01MSGID: garbage 1"}, {2, 10, 20, 0},
       {1, 5, 6, 0}},
      {"fmpt in any case", {2, 10, 20, 0}, {1, 5, 6, 0}, {"\x01" "fmpt 5"}, {2, 10, 20, 0}, {1, 5, 6, 5}},
      {"FMPT no number", {2, 10, 20, 0}, {1, 5, 6, 0}, {"\x01" "FMPT 5", "\x01" "FMPT x"}, {2, 10, 20, 0},
       {1, 5, 6, 0}},
      {"msgid and intl are exact", {2, 10, 20, 0}, {1, 5, 6, 0},
       {"\x01msgid: 3:7/8 1", "\x01intl 3:10/20 3:7/8"}, {2, 10, 20, 0}, {1, 5, 6, 0}},
      {"kludges count anywhere in the text", {2, 10, 20, 0}, {1, 5, 6, 0}, {"HELP", "\x01" "FMPT 4"},
       {2, 10, 20, 0}, {1, 5, 6, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    m.Dest = c.headerDest;
    m.Orig = c.headerOrig;
    m.Lines = c.lines;
    Parsed p = Parse(m);
    // No destination above has the server's net/node, so no zone is changed.
    EXPECT_EQ(p.request.DestAddress, c.dest);
    EXPECT_EQ(p.request.OrigAddress, c.orig);
    // ASSERT, since the next check reads console[0].
    ASSERT_EQ(p.console.size(), 1u);
    EXPECT_EQ(p.console[0].rfind("compare 396 ", 0), 0u) << p.console[0];
  }
}

// Both header zones are 0 and FMPT carries only a point, so zone 1 comes from neither kludge nor
// header. The sender line is logged last and shows the corrected address, 1:100/5.3.
TEST(ParseRequest, RedirectsAndLogsTheSender) {
  TestMessage m;
  m.Dest = {0, 396, 1, 0};
  m.Orig = {0, 100, 5, 0};
  m.Lines = {"\x01" "FMPT 3", "HELP"};
  Parsed p = Parse(m);
  EXPECT_EQ(p.request.DestAddress, (NodeAddress{1, 396, 1, 0}));
  EXPECT_EQ(p.request.OrigAddress, (NodeAddress{1, 100, 5, 3}));
  EXPECT_EQ(p.console, (std::vector<std::string>{"compare 396 396 TRUE"}));
  EXPECT_EQ(p.log, (std::vector<std::string>{"Command: HELP", "Destination redirected to 1:396/1",
                                             "Origin redirected to 1:100/5.3",
                                             "Processed message from Joe User at 1:100/5.3."}));
}

// Parsing only reads the message: the file must remain whether or not it held a command. With
// logging off, even HELP leaves no log text.
TEST(ParseRequest, LeavesTheMessageForTheDriver) {
  Parsed p = Parse(WithLines({"HELP"}), false);
  EXPECT_TRUE(p.fileKept);
  EXPECT_TRUE(p.log.empty());
  p = Parse(WithLines({}));
  EXPECT_TRUE(Entries(p.request).empty());
  EXPECT_TRUE(p.fileKept);
}

}  // namespace
}  // namespace zlx
