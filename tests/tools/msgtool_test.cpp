// The sysop's tools from the command line: zanderlox-msg show, write and
// list, the text forms behind them, and zanderlox --help and --version.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netmail/message.h"
#include "support/station.h"
#include "tools/msgtext.h"

namespace zlx::test {
namespace {

// Runs the built command-line programs through a shell and checks their exit status, their output
// and the files they leave, while the MsgTextTest cases call the functions of tools directly. A
// command-line test fills a scratch directory, passes a command to RunIn and compares the
// ToolResult, then often looks into the directory again with LoadMessage, Exists or List. Where
// the cases of a table write messages or must leave none, each case has a directory of its own, so
// message numbers start over and one case cannot hide the result of another.
struct ToolResult {
  std::string Output;  // standard output and standard error together
  int Exit = -1;
};

// Runs a shell command line in dir.
ToolResult RunIn(const std::string& dir, const std::string& command) {
  // The redirection binds to the last command only: in "printf ... | tool" it is the tool's
  // standard error that joins the output. If cd fails, the command is not run at all. A single
  // quote in dir would end the quoting early.
  std::string line = "cd '" + dir + "' && " + command + " 2>&1";
  ToolResult r;
  FILE* p = popen(line.c_str(), "r");
  // Exit keeps its -1 here, which no expected exit status equals.
  if (p == nullptr) return r;
  char buf[4096];
  // The pipe is read to its end before pclose waits, or a program with more output than the pipe
  // holds would block. Appending by count keeps NUL bytes.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.Output.append(buf, n);
  int status = pclose(p);
  // pclose gives a wait status, not the exit code itself. A program killed by a signal counts as
  // -1, so a crash cannot pass for an expected refusal.
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// RunIn changes directory before it starts these, so a relative path would be looked up in the
// scratch directory. They enter the shell line unquoted.
const std::string kMsg = ZLX_MSG_BINARY;
const std::string kServer = ZLX_BINARY;

TEST(MsgToolWriteTest, ComposesARequestUnderTheNextFreeNumber) {
  TempDir dir;
  dir.Write("netmail/3.msg", std::string(190, '\0'));
  dir.Write("netmail/NOTES.MSG", "not a message number");
  // The body mixes CR LF, LF alone and an empty line; the stored text below has one CR for each of
  // these line ends.
  dir.Write("body.txt", "PROG ZIP\r\nhelp\n\nLISTAKA\n");
  ToolResult r = RunIn(dir.Path(), kMsg +
                                       " write netmail --from 'Joe User' --from-addr 1:100/5.3 "
                                       "--to-addr 2:250/5.7 --subject 'pvt files' --attr private,crash "
                                       "--date '01 Jan 26  00:00:00' --body body.txt");
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(r.Output, "Wrote netmail/4.msg\n");
  StoredMessage m = LoadMessage(dir, "netmail/4.msg");
  EXPECT_EQ(m.From(), "Joe User");
  EXPECT_EQ(m.To(), "Zanderlox");
  EXPECT_EQ(m.Subject(), "pvt files");
  // The date's 19 characters and the closing NUL fill the 20-byte field exactly.
  EXPECT_EQ(m.Header.Date, std::string("01 Jan 26  00:00:00") + '\0');
  // The sender was given as 1:100/5.3, yet the header's point stays 0; the 3 is found in the FMPT
  // line of the text instead. The destination's point 7 is treated the same way with TOPT.
  EXPECT_EQ((std::vector<int>{m.Header.OrigZone, m.Header.OrigNet, m.Header.OrigNode, m.Header.OrigPoint}),
            (std::vector<int>{1, 100, 5, 0}));
  EXPECT_EQ((std::vector<int>{m.Header.DestZone, m.Header.DestNet, m.Header.DestNode, m.Header.DestPoint}),
            (std::vector<int>{2, 250, 5, 0}));
  EXPECT_EQ(m.Header.Attribute, kAttrPrivate | 0x0002);
  // Points travel in FMPT and TOPT; every line ends with CR alone.
  EXPECT_EQ(m.Text, std::string("\x01INTL 2:250/5 1:100/5\r\x01" "FMPT 3\r\x01TOPT 7\r"
                                "PROG ZIP\rhelp\r\rLISTAKA\r") + '\0');
  // The message takes shape under a .tmp name first, and a finished write must not leave that
  // behind.
  EXPECT_FALSE(dir.Exists("netmail/4.tmp"));
}

TEST(MsgToolWriteTest, ReadsTheBodyFromStandardInputIntoAnEmptyDirectory) {
  TempDir dir;
  dir.MakeDir("mail");
  // --no-kludges drops the INTL line the tool would add by itself, but a line given with --kludge
  // is still written, in front of the body. No --from is given, so the sender becomes "Sysop".
  ToolResult r = RunIn(dir.Path(), "printf 'ZONES\\n' | " + kMsg +
                                       " write mail --from-addr 1:100/5 --to-addr 1:396/1 --no-kludges "
                                       "--kludge 'MSGID: 1:100/5 12345678'");
  ASSERT_EQ(r.Exit, 0) << r.Output;
  StoredMessage m = LoadMessage(dir, "mail/2.msg");
  EXPECT_EQ(m.From(), "Sysop");
  EXPECT_EQ(m.Text, std::string("\x01MSGID: 1:100/5 12345678\rZONES\r") + '\0');
  // Without --attr: what a tosser packs and removes once sent.
  EXPECT_EQ(m.Header.Attribute, kAttrLocal | kAttrKillSent);
}

// Tossers never send 1.msg, and a number below the highest may be one a
// tosser has just sent and another program still refers to.
TEST(MsgToolWriteTest, NumbersAboveTheHighestAndNeverOne) {
  struct Case {
    std::vector<std::string> Present;
    std::string Written;
  };
  const std::vector<Case> cases = {
      {{}, "2.msg"},
      {{"1.msg"}, "2.msg"},
      {{"3.msg"}, "4.msg"},                 // 2 is free, but below the highest
      {{"7.MSG", "NOTES.MSG"}, "8.msg"},    // any case; a name that is no number counts 0
      {{"5.msg", "9.txt", "12.bad"}, "6.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TempDir dir;
    dir.MakeDir("netmail");
    for (const std::string& name : c.Present) dir.Write("netmail/" + name, std::string(190, '\0'));
    // The body is read from standard input when there is no --body, so /dev/null gives an empty
    // one; without it the tool would read the test's own input.
    ToolResult r = RunIn(dir.Path(), kMsg + " write netmail --from-addr 1:100/5 --to-addr 1:396/1 </dev/null");
    ASSERT_EQ(r.Exit, 0) << r.Output;
    EXPECT_EQ(r.Output, "Wrote netmail/" + c.Written + "\n");
    EXPECT_TRUE(dir.Exists("netmail/" + c.Written));
  }
}

TEST(MsgToolTest, RefusesBadInputWithAReasonAndNoFileWritten) {
  struct Case {
    const char* Name;
    std::string Command;
    // The table expects 2 when the command line itself is wrong and 1 when the line is well formed
    // but a file or directory it names is missing.
    int Exit;
    std::string Says;
  };
  const std::string w = kMsg + " write netmail ";
  // Two cases sit on limits: the subject of 73 characters is one byte too long for its field, and
  // node 40000 is beyond the range in which FullAddressesOnly already has 32768 refused.
  const std::vector<Case> cases = {
      {"bad origin", w + "--from-addr 1:100 --to-addr 1:396/1", 2, "bad address for --from-addr: \"1:100\""},
      {"letters in address", w + "--from-addr 1:100/5 --to-addr 1:39x/1", 2, "bad address for --to-addr"},
      {"part too large", w + "--from-addr 1:100/40000 --to-addr 1:396/1", 2, "bad address"},
      {"no destination", w + "--from-addr 1:100/5", 2, "--to-addr is required"},
      {"unknown option", w + "--form Joe --from-addr 1:100/5 --to-addr 1:396/1", 2, "unknown option --form"},
      {"option without value", w + "--from-addr 1:100/5 --to-addr", 2, "--to-addr needs a value"},
      {"unknown attribute", w + "--from-addr 1:100/5 --to-addr 1:396/1 --attr urgent", 2,
       "unknown attribute \"urgent\""},
      {"subject too long", w + "--from-addr 1:100/5 --to-addr 1:396/1 --subject " + std::string(73, 'x'), 2,
       "--subject is longer than its 72-byte field"},
      {"missing directory", kMsg + " write nowhere --from-addr 1:100/5 --to-addr 1:396/1", 1,
       "no such directory: nowhere"},
      {"missing body file", w + "--from-addr 1:100/5 --to-addr 1:396/1 --body none.txt", 1,
       "cannot read none.txt: no such file"},
      {"missing message", kMsg + " show netmail/77.msg", 1, "cannot read netmail/77.msg: no such file"},
      {"show unknown option", kMsg + " show --rav short.msg", 2, "unknown option --rav"},
      {"unknown command", kMsg + " send", 2, "unknown command send"},
      {"no command", kMsg, 2, "no command given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    dir.MakeDir("netmail");
    // This file exists so that "show --rav short.msg" can be refused for its option and not for a
    // missing file.
    dir.Write("short.msg", std::string(10, 'x'));
    ToolResult r = RunIn(dir.Path(), c.Command + " </dev/null");
    EXPECT_EQ(r.Exit, c.Exit) << r.Output;
    EXPECT_NE(r.Output.find("zanderlox-msg: " + c.Says), std::string::npos) << r.Output;
    // The directory must be empty altogether, so a leftover .tmp file fails the case as well as a
    // message would.
    EXPECT_TRUE(dir.List("netmail").empty());
  }
}

TEST(MsgToolWriteTest, AFailedWriteLeavesNoMessage) {
  TempDir dir;
  // An empty directory gives number 2, hence the temporary name 2.tmp. A directory of that name
  // cannot be opened for writing even by root, whom a read-only directory would not stop.
  dir.MakeDir("netmail/2.tmp");  // in the way of the message being written
  ToolResult r = RunIn(dir.Path(), kMsg + " write netmail --from-addr 1:100/5 --to-addr 1:396/1 </dev/null");
  EXPECT_EQ(r.Exit, 1) << r.Output;
  EXPECT_NE(r.Output.find("zanderlox-msg: cannot write netmail\\2.msg"), std::string::npos) << r.Output;
  // The obstacle itself must still be there, and no 2.msg beside it.
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"2.tmp"});
}

// A name the listing does not count as a message (here a directory) is
// never written over: the message takes the next number.
TEST(MsgToolWriteTest, ANameInTheWayIsNotReplaced) {
  TempDir dir;
  // With no message counted the next number would be 2, but that name is taken, so the tool has to
  // step on to 3.
  dir.MakeDir("netmail/2.msg");
  ToolResult r = RunIn(dir.Path(), kMsg + " write netmail --from-addr 1:100/5 --to-addr 1:396/1 </dev/null");
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("Wrote netmail/3.msg"), std::string::npos) << r.Output;
  EXPECT_EQ(dir.List("netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST(MsgToolShowTest, ShowsEveryFileAndGoesOnPastABadOne) {
  TempDir dir;
  TestMessage t;
  t.Lines = {"\x01INTL 1:396/1 1:100/5", "\x01" "FMPT 2", "PROG ZIP"};
  dir.Write("1.msg", t.Encode());
  dir.Write("bad.msg", "tiny");
  ToolResult r = RunIn(dir.Path(), kMsg + " show 1.msg bad.msg");
  // One unreadable file makes the exit status 1 although the other was shown in full.
  EXPECT_EQ(r.Exit, 1);
  // The point 2 of the sender is taken from the FMPT line and joined to the address.
  EXPECT_NE(r.Output.find("=== 1.msg\nFrom:       Joe User, 1:100/5.2\nTo:         Zanderlox, 1:396/1\n"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("Kludge:     FMPT 2 [CR]\nText:\n: PROG ZIP\nEnd:        NUL\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("bad.msg: 4 bytes, shorter"), std::string::npos) << r.Output;
}

// A type 2 packet: its 58-byte header (origin node 5, packet version 2 at
// offset 18), then what follows it.
std::string Packet(const std::string& after) {
  // The header's numbers are two-byte words with the low byte first, so setting one byte gives the
  // word 5 at offset 0 and the word 2 at offset 18. The rest stays zero.
  std::string header(58, '\0');
  header[0] = 5;
  header[18] = 2;
  return header + after;
}

// What show takes for a stored message and what it refuses, with the reason.
TEST(MsgToolShowTest, RefusesWhatIsNoStoredMessage) {
  struct Case {
    const char* Name;
    std::string Bytes;
    int Exit;
    std::string Says;
  };
  TestMessage plain;
  plain.Lines = {"PROG ZIP"};
  // Stray bytes after the From name's NUL where a packet has its version, and
  // a To field that is no packed message.
  std::string stray = plain.Encode();
  // The From field is 36 bytes and "Joe User" with its NUL ends at offset 8, so offset 18 is still
  // inside it. Offset 58, where a packet's content would begin, falls in the To field (36 to 71).
  // The version word alone must therefore not decide that a file is a packet.
  stray[18] = 2;
  stray[19] = 0;
  // The length 2 is needed: without it the string would stop at the NUL and lose the second byte
  // of the word.
  std::string packed = std::string("\x02\x00", 2) + std::string(200, 'm');
  // The packet cases of 60 and 58 bytes are shorter than a message header, yet must be called
  // packets, so that reason has to win over the one about length. The file of 189 zero bytes is a
  // single byte short, and 300 letters are long enough but have no NUL in the date field.
  const std::vector<Case> cases = {
      {"a packet with a message", Packet(packed), 1, "a mail packet (type 2 header), not a stored message"},
      {"an empty packet", Packet(std::string(2, '\0')), 1, "a mail packet"},
      {"a packet's header alone", Packet(""), 1, "a mail packet"},
      {"a text file", std::string(300, 't'), 1, "no NUL in the 20-byte date field at offset 144"},
      {"a short file", std::string(189, '\0'), 1, "189 bytes, shorter than a message header (190 bytes)"},
      {"an empty file", "", 1, "0 bytes, shorter than a message header"},
      {"a directory", "", 1, "x.msg: is a directory"},
      {"a message", plain.Encode(), 0, "From:       Joe User, 1:100/5\n"},
      {"stray bytes in a name field", stray, 0, "Text:\n: PROG ZIP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    if (std::string(c.Name) == "a directory") dir.MakeDir("x.msg");
    else dir.Write("x.msg", c.Bytes);
    ToolResult r = RunIn(dir.Path(), kMsg + " show x.msg");
    EXPECT_EQ(r.Exit, c.Exit) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    // A refused file must give its reason only, with no half-read header shown before it.
    if (c.Exit != 0) {
      EXPECT_EQ(r.Output.find("From:"), std::string::npos) << r.Output;
      EXPECT_NE(r.Output.find("zanderlox-msg: x.msg"), std::string::npos) << r.Output;
    }
  }
}

TEST(MsgToolShowTest, RawShowsTheHeaderFieldsAsNumbers) {
  TempDir dir;
  TestMessage t;
  // 0x0181 is 0x0100 (Local) + 0x0080 (KillSent) + 0x0001 (Private), and 385 in the decimal list
  // of words below.
  t.Attribute = 0x0181;
  dir.Write("1.msg", t.Encode());
  ToolResult r = RunIn(dir.Path(), kMsg + " show --raw 1.msg");
  ASSERT_EQ(r.Exit, 0) << r.Output;
  EXPECT_NE(r.Output.find("Attr:       0x0181 Private KillSent Local\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("From-field: \"Joe User\" + 28 NUL\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Words:      times-read 0 dest-node 1 orig-node 5 cost 0 orig-net 100 dest-net 396 "
                          "dest-zone 1 orig-zone 1 dest-point 0 orig-point 0 reply-to 0 attribute 385 "
                          "next-reply 0\n"),
            std::string::npos)
      << r.Output;
}

TEST(MsgTextTest, RenderMessageMarksLineEndsAndUnshowableBytes) {
  MessageHeader h;
  h.FromName = "Zanderlox V1.10";
  // The length 8 keeps the NUL and the four bytes after it in the name. The plain address line
  // stops at the NUL and shows "Joe", while the raw field shows the rest.
  h.ToName = std::string("Joe\0junk", 8);
  h.OrigZone = 1, h.OrigNet = 396, h.OrigNode = 1;
  // The header's destination zone is 0 on purpose for the lines below: the shown address 1:100/5.3
  // takes its zone from INTL and its point from TOPT, but the raw words still say dest-zone 0 and
  // dest-point 0.
  h.DestZone = 0, h.DestNet = 100, h.DestNode = 5;
  // Each piece of text ends differently: CR LF, CR alone, blanks before CR LF, and nothing before
  // the NUL. The extra LF before "first" belongs to no line end, so it must appear as \x0A.
  std::string bytes = EncodeHeader(h) + "\x01INTL 1:100/5 1:396/1\r\n\x01TOPT 3\r\n" +
                      "\nfirst\r\nlone CR\rtear  \r\nno end" + '\0' + "\r\n";
  auto shown = tools::RenderMessage(bytes, {.Raw = true, .MaskDate = true, .MarkTrailingBlanks = true});
  ASSERT_TRUE(shown);
  // The mark before a text line tells how it ended: "|" for CR LF, ":" for CR alone, "!" for no
  // line end. Whatever follows the NUL is shown on the End line, not as text.
  EXPECT_EQ(*shown,
            "From:       Zanderlox V1.10, 1:396/1\n"
            "To:         Joe, 1:100/5.3\n"
            "Subject:    \n"
            "Date:       <masked>\n"
            "Attr:       0x0000 none\n"
            "From-field: \"Zanderlox V1.10\" + 21 NUL\n"
            "To-field:   \"Joe\" then \"\\x00junk\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
            "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\"\n"
            "Subj-field: \"\" + 72 NUL\n"
            "Date-field: <masked>\n"
            "Words:      times-read 0 dest-node 5 orig-node 1 cost 0 orig-net 396 dest-net 100 dest-zone 0 "
            "orig-zone 1 dest-point 0 orig-point 0 reply-to 0 attribute 0 next-reply 0\n"
            "Kludge:     INTL 1:100/5 1:396/1\n"
            "Kludge:     TOPT 3\n"
            "Text:\n"
            "| \\x0Afirst\n"
            ": lone CR\n"
            "| tear\\x20\\x20\n"
            "! no end\n"
            "End:        NUL, then \"\\x0D\\x0A\"\n");
  // Without MarkTrailingBlanks the two blanks stay plain blanks instead of \x20.
  EXPECT_NE(tools::RenderMessage(bytes, {})->find("\n| tear  \n"), std::string::npos);
  // One byte less than the 190-byte header gives no rendering at all.
  EXPECT_FALSE(tools::RenderMessage(bytes.substr(0, 189), {}));
}

TEST(MsgTextTest, AttributesByNameOrNumber) {
  struct Case {
    const char* Text;
    bool Ok;
    uint16_t Attribute;
  };
  // Names are taken in any case and with blanks around them, and may be mixed with numbers:
  // "hold,0x0800" is 0x0200 | 0x0800 = 0x0A00. "257" is read as decimal, 0x0101. 0x10000 does not
  // fit the 16-bit field.
  const Case cases[] = {
      {"", true, 0},
      {"private", true, 0x0001},
      {"Private, KillSent ,local", true, 0x0181},
      {"hold,0x0800", true, 0x0A00},
      {"257", true, 0x0101},
      {"urgent", false, 0},
      {"0x10000", false, 0},
      {"-1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Starting from all bits set shows that the empty text really stores 0 and does not just leave
    // the variable alone.
    uint16_t a = 0xFFFF;
    // The return value is the error, so an empty optional means success; EncodeListText and
    // ParseMessageText below work the same way round.
    auto error = tools::ParseAttributes(c.Text, a);
    EXPECT_EQ(!error.has_value(), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(a, c.Attribute);
    }
  }
  // 0x0A81 is 0x0001 + 0x0080 + 0x0200 + 0x0800; the names come out from the lowest bit up.
  EXPECT_EQ(tools::AttributeNames(0x0A81), "Private KillSent Hold FileRequest");
}

TEST(MsgTextTest, FullAddressesOnly) {
  struct Case {
    const char* Text;
    bool Ok;
    NodeAddress Address;
  };
  // Zone, net and node are all required, and a missing point counts as 0. Zeros are valid parts,
  // 32768 is one more than a signed 16-bit number holds, and neither a leading blank nor a dot
  // without a point is tolerated.
  const Case cases[] = {
      {"1:396/1", true, {1, 396, 1, 0}},
      {"2:2500/100.5", true, {2, 2500, 100, 5}},
      {"0:0/0", true, {0, 0, 0, 0}},
      {"1:396", false, {}},
      {"396/1", false, {}},
      {"1/2:3", false, {}},
      {"1:396/1.", false, {}},
      {"a:b/c", false, {}},
      {"1:32768/1", false, {}},
      {" 1:396/1", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto a = tools::ParseFullAddress(c.Text);
    EXPECT_EQ(a.has_value(), c.Ok);
    if (c.Ok && a) {
      EXPECT_EQ(*a, c.Address);
    }
  }
}

TEST(MsgTextTest, ListTextRoundTripsCodesThatAreLineEndBytes) {
  // The two digits that open a line are the code byte in decimal: 13 becomes CR and 10 becomes LF,
  // while escapes such as \x20 are hexadecimal. The # line is a comment and does not come back
  // from RenderList.
  const std::string text = "# a list\n01 A\n03 1:396/17\n13 2:250/17\n10 desc with trailing blank\\x20\n06\n";
  std::string bytes;
  ASSERT_FALSE(tools::EncodeListText(text, bytes));
  // After each CR LF the next byte is a code, even when it is CR or LF itself: "\r\n\r2:250/17" is
  // a line end, code 13 and its text. Splitting at every line-end byte would lose both codes.
  EXPECT_EQ(bytes, "\x01" "A\r\n\x03" "1:396/17\r\n\r2:250/17\r\n\ndesc with trailing blank \r\n\x06\r\n");
  EXPECT_EQ(tools::RenderList(bytes), "01 A\n03 1:396/17\n13 2:250/17\n10 desc with trailing blank\\x20\n06\n");
  // Ctrl-Z ends a list only where a code byte is due.
  EXPECT_EQ(tools::RenderList("\x07" "A\r\x08" "12\x1A" "junk"), "07 A [CR]\n08 12\\x1Ajunk [no line end]\n");
  // Here Ctrl-Z stands right after a line end, so the list stops and the rest is shown as
  // leftover. In the check above it comes after code 08 and is ordinary text.
  EXPECT_EQ(tools::RenderList("\x06" "S\r\n\x1A" "x"), "06 S\n[Ctrl-Z] then \"x\"\n");
  EXPECT_TRUE(tools::EncodeListText("7 ok\nXX bad\n", bytes));
  EXPECT_TRUE(tools::EncodeListText("07 bad escape \\q\n", bytes));
}

TEST(MsgTextTest, RequestSourceNeedsBothAddresses) {
  tools::Composed m;
  EXPECT_EQ(tools::ParseMessageText("From-Address: 1:100/5\n\nHELP\n", m), "no To-Address: line");
  EXPECT_EQ(tools::ParseMessageText("From-Address: 1:100\n", m), "bad address \"1:100\"");
  EXPECT_EQ(tools::ParseMessageText("Colour: red\n", m), "unknown header \"colour\"");
  ASSERT_FALSE(tools::ParseMessageText("From-Address: 1:100/5\nTo-Address: 1:396/1\n\nA\\x01B\n\n", m));
  // The first empty line only separates headers from body, but the last one is kept as a line of
  // the body. As m is shared by all the calls, this also shows that HELP from the first, refused
  // source is not left in it.
  EXPECT_EQ(m.Body, (std::vector<std::string>{"A\x01" "B", ""}));
}

TEST(MsgToolTest, EachSubcommandAnswersHelpWithItsOwnUsage) {
  struct Case {
    const char* Args;
    const char* Says;     // the subcommand's synopsis
    const char* NotSays;  // another subcommand's
  };
  // Help wins over everything else on the line, even what would be refused.
  const Case cases[] = {
      {"show --help", "zanderlox-msg show [--raw] FILE...", "zanderlox-msg write"},
      {"show --raw -h", "zanderlox-msg show [--raw] FILE...", "zanderlox-msg list"},
      {"write --help", "zanderlox-msg write DIR --from-addr", "zanderlox-msg show"},
      {"write netmail --bogus --help", "zanderlox-msg write DIR --from-addr", "zanderlox-msg list"},
      {"list --help", "zanderlox-msg list FILE...", "zanderlox-msg write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    TempDir dir;
    dir.MakeDir("netmail");
    ToolResult r = RunIn(dir.Path(), kMsg + " " + c.Args + " </dev/null");
    EXPECT_EQ(r.Exit, 0) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    // Each usage must be the subcommand's own; a general help text listing all of them would fail
    // here.
    EXPECT_EQ(r.Output.find(c.NotSays), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("unknown option"), std::string::npos) << r.Output;
    // This matters for "write netmail --bogus --help", which names a real directory but must not
    // write a message into it.
    EXPECT_TRUE(dir.List("netmail").empty());
  }
}

TEST(ServerCommandLineTest, HelpAndVersionTouchNoFile) {
  struct Case {
    const char* Args;
    std::string Says;
  };
  const Case cases[] = {{"--help", "Usage: zanderlox [-cFILE | -c FILE]"}, {"--version", "zanderlox 1.10\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    TempDir dir;
    ToolResult r = RunIn(dir.Path(), kServer + " " + c.Args);
    EXPECT_EQ(r.Exit, 0);
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    // The directory has no configuration either, so both options must answer before the server
    // looks for one.
    EXPECT_TRUE(dir.List().empty());
  }
}

// --check anywhere on the command line checks instead of running, -c included.
TEST(ServerCommandLineTest, CheckReportsInsteadOfRunning) {
  TempDir dir;
  BuildStation(dir);
  // This configuration names no netmail directory, while the station's own passes the check. The
  // exit status 3 in the second case therefore proves that --check read the file given with -c.
  dir.Write("other.cfg", "NODE 1:396/1\r\n");
  struct Case {
    const char* Args;
    int Exit;
    const char* Says;
  };
  const Case cases[] = {{"--check", 0, "Check passed: a run would start.\r\n"},
                        {"-cother.cfg --check", 3, "System Netmail Path undefined.\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    ToolResult r = RunIn(dir.Path(), kServer + " " + c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    // A real run that fails ends with this line, as the next test shows; a check must report
    // without it.
    EXPECT_EQ(r.Output.find("Exiting with errorlevel"), std::string::npos) << r.Output;
  }
}

TEST(ServerCommandLineTest, OtherArgumentsAreStillIgnored) {
  TempDir dir;
  // Together the two options are not recognised, so the server starts a normal run. It then fails
  // with 3 because the scratch directory has no zandrlox.cfg.
  ToolResult r = RunIn(dir.Path(), kServer + " --help --version");
  EXPECT_EQ(r.Exit, 3) << r.Output;
  EXPECT_NE(r.Output.find("Could not open zandrlox.cfg\r\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Exiting with errorlevel 3\r\n"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace zlx::test
