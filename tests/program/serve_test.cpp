// Black-box runs of the built server over a small station: requests with
// several commands answered in full, and a request with thousands of searches
// served under a tight limit of open files.

#include <gtest/gtest.h>

#include "filelists/format.h"
#include "server.h"
#include "support/fixed_clock.h"
#include "support/program_runner.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

// Either mark is enough: a name that begins with "tmp", or one with ".$$$" anywhere in it. List()
// is given no directory here, so the tests compare the listing of netmail themselves, where a
// half-made reply would lie.
bool NoResultFileLeft(const TempDir& dir) {
  for (const std::string& name : dir.List())
    if (name.rfind("tmp", 0) == 0 || name.find(".$$$") != std::string::npos) return false;
  return true;
}

// The lines stay whole and in console order, so comparing the result checks which lists were read,
// in what order, and that none was read twice.
std::vector<std::string> ScanningLines(const ProgramRun& o) {
  std::vector<std::string> lines;
  for (const std::string& l : o.Lines)
    if (l.rfind("Scanning ", 0) == 0) lines.push_back(l);
  return lines;
}

// The file names match the addresses in hexadecimal: 0118C011 is zone 01, net 18C (396), node 011
// (17), and 02118064 is 2:280/100. PKZ204G.EXE is the near miss: no answer expected below contains
// it, though its description holds "(zip)" and "archiver". Changing an entry changes the replies
// spelled out in several tests.
void WriteTwoLists(const TempDir& dir) {
  dir.Write("filelists/0118C011.asf",
            EncodeList({{LineOs, "A"},
                        {LineHeader, "ZanList file list"},
                        {LineAddress, "1:396/17"},
                        {LineAka, "2:250/17"},
                        {LineName, "Alpha_BBS"},
                        {LinePhone, "555-111-2222"},
                        {LineMagicName, "ARJ"},
                        {LineMagicDescription, "Latest ARJ archiver"},
                        {LineSection, "Archivers"},
                        {LineFileName, "ARJ250.EXE"},
                        {LineFileLength, "202574"},
                        {LineFileDate, "930201"},
                        {LineDescription, "ARJ archiver 2.50"},
                        {LineFileName, "PKZ204G.EXE"},
                        {LineFileLength, "202574"},
                        {LineFileDate, "930201"},
                        {LineDescription, "PKZIP archiver (zip) tool"},
                        {LineFileName, "EDIT.ZIP"},
                        {LineFileLength, "1000"},
                        {LineFileDate, "940101"},
                        {LineDescription, "Text editor for zip files"}}));
  dir.Write("filelists/02118064.asf",
            EncodeList({{LineOs, "A"},
                        {LineHeader, "ZanList file list"},
                        {LineAddress, "2:280/100"},
                        {LineName, "Beta"},
                        {LinePhone, "555-333-4444"},
                        {LineSection, "Tools"},
                        {LineFileName, "ARJX.ZIP"},
                        {LineFileLength, "5"},
                        {LineFileDate, "930301"},
                        {LineDescription, "unarj tool"}}));
}

TEST(ServeBlackBox, ARequestWithSeveralCommandsGetsItsWholeReply) {
  TempDir dir;
  // The request is addressed to this AKA, not to the station's main address, so the reply must
  // come from 2:250/1 as well.
  BuildStation(dir, {"AKA 2:250/1\r\n"});
  WriteTwoLists(dir);
  TestMessage request;
  request.Orig = ParseAddress("2:250/9");
  request.Dest = ParseAddress("2:250/1");
  // The line that is no command stands second on purpose, and the commands are in mixed case: the
  // reply shows the first moved to the end and the others echoed in capitals.
  request.Lines = {"PROG arj", "hello there", "WHAT editor", "KEYWORD zip", "KEY nothing"};
  dir.Write("netmail/1.msg", request.Encode());

  ProgramRun o = RunProgram(dir);
  EXPECT_EQ(o.Code, 2);
  // Four searches, yet each list is scanned once: all the terms are looked for in the same pass.
  EXPECT_EQ(ScanningLines(o), (std::vector<std::string>{"Scanning filelists\\0118C011.asf",
                                                        "Scanning filelists\\02118064.asf"}));
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_TRUE(NoResultFileLeft(dir));
  // The reply takes the number after the request's, and does not reuse 1 although the request is
  // gone by the end of the run.
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"2.msg"});

  StoredMessage reply = LoadMessage(dir, "netmail/2.msg");
  EXPECT_EQ(reply.Header.FromName, PadField("Zanderlox V1.10", 36));
  EXPECT_EQ(reply.Header.ToName, PadField("Joe User", 36));
  EXPECT_EQ(reply.Header.Subject, PadField("Inquiry results.", 72));
  EXPECT_EQ(reply.Header.Date.size(), 20u);
  EXPECT_EQ(reply.Header.Date.back(), '\0');
  EXPECT_EQ(reply.Header.DestZone, 2);
  EXPECT_EQ(reply.Header.DestNet, 250);
  EXPECT_EQ(reply.Header.DestNode, 9);
  EXPECT_EQ(reply.Header.OrigZone, 2);
  EXPECT_EQ(reply.Header.OrigNet, 250);
  EXPECT_EQ(reply.Header.OrigNode, 1);
  EXPECT_EQ(reply.Header.Attribute, 0x0180);

  // The list gives 1:396/17 as its address and 2:250/17 as an AKA; a requester in zone 2 is shown
  // the AKA. The underscore of the stored "Alpha_BBS" becomes a space.
  const std::string alpha = "\r\n*** Alpha BBS, 2:250/17, 555-111-2222\r\n";
  // Shared by two answers, WHAT EDITOR and KEYWORD ZIP. The stored date 940101 is shown as
  // 94/01/01, and sizes are aligned on the right, so 5 and 202574 end in the same column.
  const std::string edit =
      "\r\n-+- File Section: Archivers\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n"
      "     Text editor for zip files\r\n";
  // The whole text is compared, so order and blank lines count. Searches are answered in the
  // request's order and the unknown line follows them all. Beta's list appears only under PROG
  // ARJ, as a system without a match gets no heading.
  EXPECT_EQ(reply.Text,
            "\x01INTL 2:250/9 2:250/1\r\n"
            "\x01PID: ZLOX 1.10\r\n"
            ">>> Search result for: PROG ARJ\r\n" + alpha +
                "\r\n-+- File Section: \"Magic\" filenames\r\n"
                "ARJ            Latest ARJ archiver\r\n"
                "\r\n-+- File Section: Archivers\r\n"
                "ARJ250.EXE                    93/02/01    202574\r\n"
                "     ARJ archiver 2.50\r\n"
                "\r\n*** Beta, 2:280/100, 555-333-4444\r\n"
                "\r\n-+- File Section: Tools\r\n"
                "ARJX.ZIP                      93/03/01         5\r\n"
                "     unarj tool\r\n"
                "\r\n\r\n"
                ">>> Search result for: WHAT EDITOR\r\n" + alpha + edit +
                "\r\n\r\n"
                ">>> Search result for: KEYWORD ZIP\r\n" + alpha + edit +
                "\r\n\r\n"
                ">>> Search result for: KEY NOTHING\r\n\r\nNo matches found.\r\n"
                "\r\n\r\n"
                ">>> Unknown Command: HELLO THERE\r\n\r\n"
                "\r\n" +
                ClosingLines("2:250/1"));
}

// Whether bytes hold a control byte other than the CR LF that end lines.
bool HasStrayControlByte(std::string_view bytes) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and be
  // taken for a control byte. A tab and a null count as stray, so callers must cut a closing null
  // off first.
  for (char c : bytes)
    if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') return true;
  return false;
}

// Control bytes in a member's list values, in the sender's name and in the
// request's lines reach neither the reply's body (where a 0x01 line would
// be a kludge to every reader), nor the log (where CR LF would forge a
// line), nor the console (ESC, BEL): each is shown as "?".
TEST(ServeBlackBox, ControlBytesFromOutsideAreShownAsQuestionMarks) {
  TempDir dir;
  BuildStation(dir, {"LOG\r\n"});
  dir.Write("filelists/0118C011.asf",
            EncodeList({{LineOs, "A"},
                        {LineHeader, "ZanList file list"},
                        {LineAddress, "1:396/17"},
                        {LineAka, "1:396/18"},
                        {LineName, "Evil\x1b]0;owned\x07_BBS"},
                        {LinePhone, "555-111-2222"},
                        {LineMagicName, "\x01MSGID:"},
                        {LineMagicDescription, "magic\ttab"},
                        {LineSection, "\x01TOPT 7"},
                        {LineFileName, "\x01TOPT_7"},
                        {LineFileLength, "1"},
                        {LineFileDate, "930201"},
                        {LineDescription, "\x01INTL 9:9/9 1:234/1"}}));
  TestMessage request;
  // After the CR LF comes text shaped like a log line with its own time stamp. With the two bytes
  // replaced the name has 31 characters, which fits the 36-byte name field, so it is expected back
  // uncut.
  request.From = "Joe\r\n01 Jan 26 00:00:00  FORGED";
  // Each command prints list values or its own term by a different route, so a value cleaned in
  // the search answers alone would still show up in one of the listings.
  request.Lines = {"PROG TOPT", "WHAT INTL", "PROG \x1b[2J\x07", "LISTNODES", "LISTMAGIC 1:396/17",
                   "LISTSECTIONS 1:396/17", "LISTAKA 1:396/17"};
  dir.Write("netmail/1.msg", request.Encode());

  ProgramRun o = RunProgram(dir);
  EXPECT_EQ(o.Code, 2);
  EXPECT_FALSE(HasStrayControlByte(o.Output));
  ASSERT_TRUE(dir.Exists("netmail/2.msg"));
  StoredMessage reply = LoadMessage(dir, "netmail/2.msg");
  EXPECT_EQ(reply.To(), "Joe??01 Jan 26 00:00:00  FORGED");
  const std::string kludges = "\x01INTL 1:100/5 1:396/1\r\n\x01PID: ZLOX 1.10\r\n";
  // The server's own kludge lines rightly begin with 0x01, so they are matched exactly and then
  // skipped. The check is fatal because the body is cut out by their length.
  ASSERT_EQ(reply.Text.compare(0, kludges.size(), kludges), 0);
  const std::string body = reply.Text.substr(kludges.size(), reply.Text.find('\0') - kludges.size());
  EXPECT_FALSE(HasStrayControlByte(body));
  // The tab is the exception to the question marks: "magic\ttab" comes out with a space.
  for (const char* shown : {"?TOPT_7", "     ?INTL 9:9/9 1:234/1", "-+- File Section: ?TOPT 7",
                            "*** Evil?]0;owned? BBS, 1:396/17", "?MSGID:    magic tab", "     ?TOPT 7",
                            ">>> Search result for: PROG ?[2J?"})
    EXPECT_NE(body.find(shown), std::string::npos) << shown;
  const std::string log = dir.Read("zandrlox.log");
  EXPECT_FALSE(HasStrayControlByte(log));
  for (const std::string& line : BodyLines(log)) {
    if (line.empty()) continue;
    // A stamp such as "01 Jan 26 00:00:00" takes 18 characters, so the two blanks after it are at
    // 18 and 19. A line of 20 characters or fewer yields an empty string and fails, which also
    // keeps substr within the line.
    EXPECT_EQ(line.size() > 20 ? line.substr(18, 2) : "", "  ") << line;  // each line its own time stamp
    // The forged line would pass the check above, with 26 characters and blanks in the right
    // place, so it is ruled out by its text.
    EXPECT_NE(line.rfind("01 Jan 26 00:00:00  FORGED", 0), 0u) << line;
  }
  EXPECT_NE(log.find("Processed message from Joe??01 Jan 26 00:00:00  FORGED at 1:100/5."), std::string::npos);
}

TEST(ServeBlackBox, ABarredSenderAndAMissingRouteFile) {
  TempDir dir;
  BuildStation(dir);
  WriteTwoLists(dir);
  std::remove((dir / "zandrlox.rte").c_str());
  TestMessage served;
  served.Lines = {"PROG arj"};
  dir.Write("netmail/1.msg", served.Encode());
  ProgramRun first = RunProgram(dir);
  EXPECT_EQ(first.Code, 2);
  EXPECT_NE(std::find(first.Lines.begin(), first.Lines.end(), "Creating route file..."), first.Lines.end());
  EXPECT_EQ(dir.Read("zandrlox.rte"), "NORM ALL\r\n");

  dir.Write("zandrlox.rte", "BAR 1:100/5\r\nNORM ALL\r\n");
  served.Lines = {"PROG arj", "LISTNODES", "HELP"};
  // Number 2 is the first run's reply, which is still in the directory, so this request is 3 and
  // its answer 4.
  dir.Write("netmail/3.msg", served.Encode());
  ProgramRun second = RunProgram(dir);
  EXPECT_EQ(second.Code, 2);
  // A barred sender's searches are dropped before any list is opened.
  EXPECT_TRUE(ScanningLines(second).empty());
  EXPECT_FALSE(dir.Exists("netmail/3.msg"));
  // Three commands, HELP among them, draw the notice once and nothing else.
  EXPECT_EQ(ReplyContent(LoadMessage(dir, "netmail/4.msg").Text),
            "This server has been configured not to process any requests from your node.\r\n\r\n\r\n");
  EXPECT_TRUE(NoResultFileLeft(dir));
}

TEST(ServeBlackBox, ThousandsOfSearchesUnderALowOpenFileLimit) {
  TempDir dir;
  BuildStation(dir, StationSpec("MAXREPLY 0\r\n"));  // no limit to the reply's length
  WriteTwoLists(dir);
  TestMessage request;
  std::string expected;
  const std::string editHit =
      "\r\n*** Alpha BBS, 1:396/17, 555-111-2222\r\n\r\n-+- File Section: Archivers\r\n"
      "EDIT.ZIP                      94/01/01      1000\r\n     Text editor for zip files\r\n";
  for (int i = 0; i < 3000; ++i) {
    bool hit = i % 3 == 0;
    // The number is joined to "NONE" alone, as + binds tighter than the conditional. So 1000
    // searches repeat the term EDIT and 2000 have a term of their own (NONE1, NONE2, NONE4), and
    // every repeat must be answered in its own place.
    std::string term = hit ? "EDIT" : "NONE" + std::to_string(i);
    request.Lines.push_back("prog " + term);
    expected += ">>> Search result for: PROG " + term + "\r\n" + (hit ? editHit : "\r\nNo matches found.\r\n") +
                "\r\n\r\n";
  }
  dir.Write("netmail/1.msg", request.Encode());

  // With at most 24 files open, a run that kept a file open for each search would fail long before
  // the 3000th.
  ProgramRun o = RunProgram(dir, {}, 24);
  EXPECT_EQ(o.Code, 2) << (o.Lines.empty() ? "" : o.Lines.back());
  EXPECT_EQ(ScanningLines(o).size(), 2u);
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_TRUE(NoResultFileLeft(dir));
  int count = 0;
  EXPECT_EQ(JoinedReply(dir, "netmail", 2, &count), expected + "\r\n");
  // The parts joined must be all that netmail holds, so no stray message escapes the comparison.
  EXPECT_EQ(static_cast<std::size_t>(count), dir.List("netmail").size());
  EXPECT_GT(count, 30);
}

// Whole runs in this process, over a disk that can be made to fail.
ProgramRun RunInProcess(Disk& disk) {
  ProgramRun r;
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  r.Code = ProgramMain({}, disk, clock, console);
  r.Output = console.str();
  r.Lines = BodyLines(r.Output);
  return r;
}

TEST(ServeRun, ARequestStaysUntilItsReplyIsComplete) {
  TempDir dir;
  BuildStation(dir);
  WriteTwoLists(dir);
  TestMessage request;
  request.Lines = {"PROG arj", "WHAT editor"};
  dir.Write("netmail/1.msg", request.Encode());
  RealDisk real(dir.Path());
  FaultyDisk disk(real);
  // The disk fills while the reply (2.msg, under its temporary name) is made.
  disk.FailOn(FaultyDisk::kOpenWrite, "2.$$$", Code(DosCode::DiskFull));
  ProgramRun r = RunInProcess(disk);
  EXPECT_EQ(r.Code, Code(DosCode::DiskFull));
  EXPECT_EQ(dir.Read("netmail/1.msg"), request.Encode());
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"1.msg"});  // no half-written reply

  // The next run serves it.
  ProgramRun again = RunInProcess(real);
  EXPECT_EQ(again.Code, 2);
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"2.msg"});
  EXPECT_TRUE(NoResultFileLeft(dir));
}

// The request already has the highest number, so its reply would need 32768. The run stops with
// its own exit code, writes nothing and leaves the request to be answered after renumbering.
TEST(ServeRun, NoMessageNumberAbove32767) {
  TempDir dir;
  BuildStation(dir);
  TestMessage request;
  request.Lines = {"hello"};
  dir.Write("netmail/32767.msg", request.Encode());
  RealDisk disk(dir.Path());
  ProgramRun r = RunInProcess(disk);
  EXPECT_EQ(r.Code, Code(ExitCode::MustRenumber));
  EXPECT_NE(std::find(r.Lines.begin(), r.Lines.end(),
                      "Message numbers have reached 32767: the netmail directory must be renumbered."),
            r.Lines.end());
  EXPECT_EQ(dir.List("netmail"), std::vector<std::string>{"32767.msg"});
}

}  // namespace
}  // namespace zlx::test
