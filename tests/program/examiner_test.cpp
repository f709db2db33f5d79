// Whole runs of the built program over scratch stations, checked as an
// outside examiner would: the console, the exit code, and every file the run
// wrote, byte for byte (only a message's date field is masked, and checked
// for today's date on its own).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "support/byte_builders.h"

namespace zlx::test::exam {
namespace {

using Lines = std::vector<std::string>;

// The trailing blanks belong to the compared text. AfterBanner only asks that the first console
// line starts with this and is longer, so the credit that follows can change without touching the
// tests.
const std::string kBannerStart = "Zanderlox - Archive Server Processor V1.10         ";
// From name of the messages the tests expect the server to write. HeaderBytes takes it as it
// stands, while sender and addressee names first go through JoinFields.
const std::string kServerName = "Zanderlox V1.10";
// Must be the address that BuildExaminerStation configures: it is the usual destination of the
// requests and the default sender of the expected replies. Tests that reach the server under
// another address pass it to ExpectedReply or ExpectedSysopMessage instead.
const Address kServer{1, 396, 1};

// The console after the two banner lines; checks the banner and line ends.
Lines AfterBanner(const ProgramRun& r) {
  // These are EXPECT checks because gtest's ASSERT macros cannot be used in a function that
  // returns a value. A failure here is recorded and the caller still gets lines to compare.
  EXPECT_TRUE(EveryLineEndsCrLf(r.Output)) << r.Output;
  if (r.Lines.size() < 2) {
    // With fewer than two lines the iterator arithmetic below would run past the end, so the
    // function reports the failure and hands back what there is.
    ADD_FAILURE() << "no banner: " << r.Output;
    return r.Lines;
  }
  EXPECT_EQ(r.Lines[0].compare(0, kBannerStart.size(), kBannerStart), 0) << r.Lines[0];
  EXPECT_GT(r.Lines[0].size(), kBannerStart.size()) << "the first banner line carries a credit";
  return Lines(r.Lines.begin() + 2, r.Lines.end());
}

// Writes the three-part form only, such as 1:234/5. A point number never appears here; Kludges
// puts it on its own TOPT line, and the log expectations spell it out by hand.
std::string AddressText(Address a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
}

// The kludge lines every written message opens with.
std::string Kludges(Address dest, Address orig, int topt = 0) {
  // The destination comes before the origin on the INTL line. A reply to point 7 of 1:100/5 opens
  // with INTL 1:100/5 1:396/1, then TOPT 7, then PID; a topt of 0 leaves the TOPT line out. The
  // \x01 can stand directly before I, T and P because none of them is a hex digit.
  std::string k = "\x01INTL " + AddressText(dest) + " " + AddressText(orig) + "\r\n";
  if (topt > 0) k += "\x01TOPT " + std::to_string(topt) + "\r\n";
  return k + "\x01PID: ZLOX 1.10\r\n";
}

// A whole reply message with its date field masked.
std::string ExpectedReply(const std::string& toField, Address sender, uint16_t attribute, const std::string& body,
                          int topt = 0, Address server = kServer) {
  // The request's sender becomes the destination, so it comes before the server in both the header
  // and the kludges. The empty line added after the body is the reply's own closing one, which is
  // why the bodies in the case tables must not include it.
  return HeaderBytes(kServerName, toField, "Inquiry results.", sender, server, attribute) +
         Kludges(sender, server, topt) + body + "\r\n" + Closing(AddressText(server));
}

// A whole message to a node's sysop (responses, notices, file requests).
std::string ExpectedSysopMessage(const std::string& subject, Address dest, uint16_t attribute, const std::string& text,
                                 Address server = kServer) {
  // Unlike ExpectedReply this adds no empty line between the text and the closing lines, and no
  // TOPT line. A text that needs a blank line at its end must carry it itself.
  return HeaderBytes(kServerName, "Sysop", subject, dest, server, attribute) + Kludges(dest, server) + text +
         Closing(AddressText(server));
}

// Compares a written message with its expectation, date masked, and checks
// that the date is the run's day (today's unless the run's clock was set).
void ExpectMessage(const TempDir& dir, const std::string& name, const std::string& expected,
                   const DosDateTime& day = Today()) {
  // ASSERT leaves only this helper, not the calling test, so a missing message is reported once
  // here and the test goes on to its other checks.
  ASSERT_TRUE(dir.Exists(name)) << name << " was not written";
  const std::string bytes = dir.Read(name);
  // The date field starts at 144, after two names of 36 bytes and a subject of 72, and is 20 bytes
  // long. It is checked by day only, since the second at which the run writes cannot be known
  // beforehand; the comparison that follows then ignores the field.
  EXPECT_TRUE(DatedOn(bytes, day)) << name << " date field: " << bytes.substr(144, 20);
  EXPECT_EQ(MaskDate(bytes), expected) << name;
}

// Builds a 36-byte name field: the name, a NUL, then rest, cut off at the field's end. For "Joe
// User" the NUL is at index 8, so "junk after the NUL" fills 9 to 26 and NULs fill the remainder.
// An empty rest gives a plain NUL-padded name.
std::string JoinFields(const std::string& name, const std::string& rest) {
  std::string f = name;
  f.resize(36, '\0');
  for (std::size_t i = 0; i < rest.size() && name.size() + 1 + i < 36; ++i) f[name.size() + 1 + i] = rest[i];
  return f;
}

// A file list of one node.
std::string List(const std::string& address, const std::vector<std::string>& akas, const std::string& name,
                 const std::string& phone, const std::vector<ListLine>& rest) {
  // Each entry is a line code and its text. The AKA lines (13) go between the address (3) and the
  // name (4), so each AKA moves the later lines down by one. That matters wherever a message
  // quotes a line number of the list.
  std::vector<ListLine> lines{{1, "A"}, {2, "ZanList file list"}, {3, address}};
  for (const std::string& a : akas) lines.push_back({13, a});
  lines.push_back({4, name});
  lines.push_back({5, phone});
  lines.insert(lines.end(), rest.begin(), rest.end());
  return EncodeList(lines);
}

std::string FirstList() {
  // The entries are chosen to tell the searches apart. One magic name is in capitals and one is
  // not, "zip" stands alone in one description but only inside PKZIP in the other, and the name
  // has an underscore that search results show as a blank and listings keep. Changing an entry
  // changes expectations in several tables.
  return List("1:234/5", {"2:250/7"}, "Test_BBS", "555-123-4567",
              {{11, "FILES"},
               {12, "All files here"},
               {11, "newfiles"},
               {12, "New files"},
               {6, "Utilities"},
               {7, "PKZ204G.EXE"},
               {8, "202574"},
               {9, "930201"},
               {10, "PKZIP archiver version 2.04g"},
               {6, "Editors"},
               {7, "qedit.zip"},
               {8, "12345"},
               {9, "251103"},
               {10, "Quick editor (zip)"}});
}

std::string SecondList() {
  // Its one file has ZIP both in its name and as a word in its description, so it is a second hit
  // for PROG zip and KEYWORD zip. Some tests file this same text under 010EA008.asf as well, where
  // only the file's name and date matter.
  return List("1:234/6", {"3:33/3"}, "Other_Node", "555-987-6543",
              {{6, "Misc"}, {7, "zip.txt"}, {8, "100"}, {9, "250101"}, {10, "About ZIP files"}});
}

// A full 36-byte field, so it serves both as the From field of a request and as the To field of
// the expected reply. It must stay above the tables that copy it, since the constants of one
// source file are initialised in the order they are written.
const std::string kJoe = JoinFields("Joe User", "");

// ---------------------------------------------------------------------------
// The console of whole runs.

struct ConsoleCase {
  // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
  // must be unique within its table. The same holds for the Name of the other case tables.
  const char* Name;
  // Fills an empty scratch directory before the run. A case that leaves out BuildExaminerStation
  // starts without any station files, which is how the missing-file messages are reached.
  std::function<void(const TempDir&)> Setup;
  Lines Args;
  Lines Expected;  // after the banner
  int Code;
};

const std::string kRefusingConfig =
    "node  1:396/1 ; the same address again, any case, two blanks\r\n"
    "NODE 1:2\r\n"
    "NETFILES nodir\r\n"
    "BACKUPDIR nodir\r\n"
    "LOGFILENAME nodir\\zl.log\r\n"
    "FILELISTS nodir\r\n"
    "NETMAIL nodir\r\n"
    "AKA 1:2\r\n"
    "MOTD nosuch.txt\r\n"
    "OUTPATH nodir\r\n"
    "MAILER X\r\n"
    "mailer frontdoor\r\n"
    "PHONEFORMAT (###)###-####\r\n"
    "PHONEFORMAT ##-####\r\n"
    "XYZZY 1\r\n"
    "LOG extra\r\n"
    " LOG\r\n"
    "ALIAS\r\n"
    "ZONE 2 Europe and Africa\r\n";

// The exit code tells how the run went: 0 when no netmail was waiting, 1 when there was some but
// none for the server, 3 when start-up failed. Code 2, for a run that answered a request, is
// covered by the reply tests. The closing console line repeats the code, so Expected and Code have
// to agree.
const ConsoleCase kConsoleCases[] = {
    {"NoInboundNetmail", [](const TempDir& d) { BuildExaminerStation(d); }, {}, {"No inbound netmail.", "Exiting with errorlevel 0"}, 0},
    {"AllMessagesForOthers",
     [](const TempDir& d) {
       // Both messages go to the server's own address, so only the name keeps them from being
       // served. "Zander" is merely the beginning of the server's name, and that is not enough.
       BuildExaminerStation(d);
       d.Write("netmail/4.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "hi", {"HELP"}, "Somebody Else"));
       d.Write("netmail/9.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "hi", {"HELP"}, "Zander"));
     },
     {},
     {"Exiting with errorlevel 1"},
     1},
    {"EveryStartupProblemListed",
     [](const TempDir& d) {
       // No station is built, so a single run meets every gap at once and must report them all
       // instead of stopping at the first. BACKUP without BACKUPDIR brings the backup line. Of the
       // registry lines, the first has one bad word and the second has three words where two are
       // allowed.
       d.Write("zandrlox.cfg", "; nothing but a remark\r\nBACKUP\r\n");
       d.Write("zandrlox.reg", "bad 1:1/1\r\n1:2/3 1:2/3 extra\r\n");
     },
     {},
     {"System Address undefined.", "System Netfiles Path undefined.", "System Netmail Path undefined.",
      "System Filelists Path undefined.", "Message backup directory undefined.", "Help file ZANDRHLP.TXT is missing.",
      "Registration information file ZANDRREG.TXT is missing.", "Bad address in ZANDRLOX.REG - bad",
      "ZANDRLOX.REG line 1: \"bad 1:1/1\" - it is not of the form zone:net/node.",
      "Line too long in ZANDRLOX.REG - 1:2/3 1:2/3 extra", "Exiting with errorlevel 3"},
     3},
    {"EmptyRegistryLineGivesTwoEmptyWords",
     [](const TempDir& d) {
       // The empty line counts as an entry with two empty addresses, and each is refused on its
       // own, so the same pair of messages appears twice. In the case above "bad 1:1/1" gives the
       // pair only once, because its second address is good.
       BuildExaminerStation(d);
       d.Write("zandrlox.reg", "\r\n");
     },
     {},
     {"Bad address in ZANDRLOX.REG - ", "ZANDRLOX.REG line 1: \"\" - it is not of the form zone:net/node.",
      "Bad address in ZANDRLOX.REG - ", "ZANDRLOX.REG line 1: \"\" - it is not of the form zone:net/node.",
      "Exiting with errorlevel 3"},
     3},
    {"NoConfigurationFile",
     [](const TempDir& d) {
       // The station is built first so that the help and registration texts are there; only the
       // settings that the removed file would have given are reported as undefined.
       BuildExaminerStation(d);
       std::remove((d / "zandrlox.cfg").c_str());
     },
     {},
     {"Could not open zandrlox.cfg", "System Address undefined.", "System Netfiles Path undefined.",
      "System Netmail Path undefined.", "System Filelists Path undefined.", "Exiting with errorlevel 3"},
     3},
    {"MissingOptionFileKeepsDefault", [](const TempDir& d) { BuildExaminerStation(d); }, {"-cmissing.cfg"},
     {"Error opening missing.cfg as configuration file.", "No inbound netmail.", "Exiting with errorlevel 0"}, 0},
    {"BareOptionNamesTheEmptyFile", [](const TempDir& d) { BuildExaminerStation(d); }, {"-c"},
     {"Error opening  as configuration file.", "No inbound netmail.", "Exiting with errorlevel 0"}, 0},
    {"OptionNamesAnotherFile",
     [](const TempDir& d) {
       // Renaming the default file proves that the option's file is really the one read, as
       // otherwise start-up would fail. The extra word in front shows that the option need not
       // come first and that other arguments are passed over.
       BuildExaminerStation(d);
       std::rename((d / "zandrlox.cfg").c_str(), (d / "other.cfg").c_str());
     },
     {"ignored", "-cother.cfg"},
     {"No inbound netmail.", "Exiting with errorlevel 0"},
     0},
    {"UpperCaseOptionIsNoOption",
     [](const TempDir& d) {
       // The file the option names does exist, so the failure to open zandrlox.cfg shows that -C
       // was not taken as the option and that the default name was tried.
       BuildExaminerStation(d);
       std::rename((d / "zandrlox.cfg").c_str(), (d / "other.cfg").c_str());
     },
     {"-Cother.cfg"},
     {"Could not open zandrlox.cfg", "System Address undefined.", "System Netfiles Path undefined.",
      "System Netmail Path undefined.", "System Filelists Path undefined.", "Exiting with errorlevel 3"},
     3},
    // Every other refusal leaves the setting as it was and the run goes on;
    // a refused address of the server's own stops it at start-up.
    {"EveryRefusalLine", [](const TempDir& d) { BuildExaminerStation(d, kRefusingConfig); }, {},
     {"Bad Address - \"1:2\".", "zandrlox.cfg line 8: \"NODE 1:2\" - it is not of the form zone:net/node.",
      "Bad path - \"nodir\".", "Bad path -\"nodir\".", "Bad path - nodir\\zl.log.",
      "Bad path - \"nodir\".", "Bad path - \"nodir\".", "Bad AKA Address - \"1:2\".",
      "zandrlox.cfg line 14: \"AKA 1:2\" - it is not of the form zone:net/node.", "MOTD file nosuch.txt not found.",
      "Bad path - \"nodir\".", "Unknown Mailer - \"X\".", "Bad phone format - \"(###)###-####\".",
      "Unknown keyword - \"XYZZY 1\".", "Unknown keyword - \"LOG extra\".", "Unknown keyword - \" LOG\".",
      "Bad NODE or AKA line in zandrlox.cfg: the server does not start.", "Exiting with errorlevel 3"},
     3},
};

class ExaminerConsole : public ::testing::TestWithParam<ConsoleCase> {};

// Setup has to finish before the run, since the program reads the directory as it finds it. The
// console is compared as a whole, so an extra line fails the case just as a missing or misplaced
// one does.
TEST_P(ExaminerConsole, WholeRun) {
  const ConsoleCase& c = GetParam();
  TempDir dir;
  c.Setup(dir);
  ProgramRun r = RunProgram(dir, c.Args);
  EXPECT_EQ(AfterBanner(r), c.Expected);
  EXPECT_EQ(r.Code, c.Code);
}

// The last argument names each instance after its case, so a failure shows up under that name
// instead of a bare index. gtest refuses duplicate or malformed names when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Cases, ExaminerConsole, ::testing::ValuesIn(kConsoleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Examiner, MessagesForOthersAndFailedStartupsTouchNothing) {
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\n");
  const std::string other = RequestBytes(kJoe, {1, 100, 5}, kServer, "hi", {"HELP"}, "Somebody Else");
  dir.Write("netmail/4.msg", other);
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 1);
  // Neither a reply nor a deletion is allowed. Comparing the bytes as well would show a change
  // inside the message, such as a flag set in its header.
  EXPECT_EQ(dir.List("netmail"), Lines{"4.msg"});
  EXPECT_EQ(dir.Read("netmail/4.msg"), other);
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")), Lines{"Successful completion."});

  // A failed start-up writes nothing to the log, not even its closing line.
  dir.Write("zandrlox.reg", "HOST 1:1/1\r\n");
  // The log file from the first run is still there. Had the failed start-up added a line, the list
  // would hold two entries instead of the one "Successful completion." of the run before.
  r = RunProgram(dir);
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")), Lines{"Successful completion."});
  EXPECT_EQ(dir.Read("netmail/4.msg"), other);
}

// ---------------------------------------------------------------------------
// A reply to a request, byte for byte.

struct ReplyCase {
  const char* Name;
  // Added to the station's configuration. An empty string leaves the station's settings as they
  // are.
  std::string ExtraConfig;
  // Becomes the whole content of zandrlox.rte, replacing the one the station came with. It decides
  // the attribute of the reply.
  std::string Route;
  // The full 36-byte From field, including bytes after the name's NUL, so that a case can put
  // stray data there.
  std::string FromField;
  std::string Subject;
  Lines Request;     // the request's text lines
  // The header's attribute word. 0x0180 is the usual KillSent plus Local (0x0080 + 0x0100); a hold
  // route adds 0x0200, a PVT subject adds 0x0001, and NOKILLSEND takes 0x0080 away.
  uint16_t Attribute;
  // The sender's point number as the reply must carry it; 0 means that no TOPT line is expected.
  int Topt;
  std::string Body;  // between the kludge lines and the closing empty line
};

// The station's help text followed by the empty line that ends a command's block. It must match
// the file BuildExaminerStation writes; kInfoBlock stands in the same relation to the registration
// text.
const std::string kHelpBlock = "Send HELP for help.\r\n\r\n";
const std::string kInfoBlock = "Send REGISTER to register.\r\n\r\n";

// Commands are answered last to first, so with "Hello there" above "foo  bar" the answer to FOO
// BAR comes first, in capitals and with its double blank kept. A route file without a matching
// line gives the same attribute as NORM. Tear and origin lines draw no answer, but a SEEN-BY line
// is taken for an unknown command. The FMPT literal is split after \x01 because F is a hex digit
// and would otherwise be read as part of the escape.
const ReplyCase kReplyCases[] = {
    {"PrivateRequestKillSentNorm", "", "NORM ALL\r\n", JoinFields("Joe User", "junk after the NUL"), "PVT please",
     {"Hello there", "foo  bar"}, 0x0181, 0,
     ">>> Unknown Command: FOO  BAR\r\n\r\n>>> Unknown Command: HELLO THERE\r\n\r\n"},
    {"HoldRoute", "", "HOLD ALL\r\n", kJoe, "request", {"help"}, 0x0380, 0, kHelpBlock},
    {"UnlistedSender", "", "NORM 1:1/1\r\n", kJoe, "request", {}, 0x0180, 0, ""},
    {"NoKillSent", "NOKILLSEND\r\n", "NORM ALL\r\n", kJoe, "request", {"REGINFO"}, 0x0100, 0, kInfoBlock},
    {"PointSenderGetsTopt", "", "NORM ALL\r\n", kJoe, "request", {"\x01INTL 1:396/1 1:100/5", "\x01" "FMPT 7", "ZONES"},
     0x0180, 7,
     ">>> List of zones with file listings at this location:\r\nZONE  ZONE DESCRIPTION     NODES\r\n\r\n"},
    {"MessageOfTheDayFirst", "MOTD motd.txt\r\n", "NORM ALL\r\n", kJoe, "request", {"XYZZY"}, 0x0180, 0,
     "\r\nWelcome!\r\n\r\n>>> Unknown Command: XYZZY\r\n\r\n"},
    {"CommandsInReverseOrder", "", "NORM ALL\r\n", kJoe, "request",
     {"HELP", "Hello", "--- tear", " * Origin: nowhere", "SEEN-BY: 1/2", "REGINFO"}, 0x0180, 0,
     kInfoBlock + ">>> Unknown Command: SEEN-BY: 1/2\r\n\r\n>>> Unknown Command: HELLO\r\n\r\n" + kHelpBlock},
};

class ExaminerReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ExaminerReply, ByteForByte) {
  const ReplyCase& c = GetParam();
  TempDir dir;
  BuildExaminerStation(dir, c.ExtraConfig);
  // Written after the station is built, so that it replaces the route file already there; in the
  // other order the case's route would be lost.
  dir.Write("zandrlox.rte", c.Route);
  // The file is there for every case but only one configuration names it. The other cases thereby
  // prove that the text is not used without a MOTD line.
  dir.Write("motd.txt", "Welcome!\r\n");
  dir.Write("netmail/1.msg", RequestBytes(c.FromField, {1, 100, 5}, kServer, c.Subject, c.Request));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  EXPECT_EQ(r.Code, 2);
  // The reply is addressed to the sender's name alone, not to what followed its NUL.
  const std::string toField = JoinFields(c.FromField.substr(0, c.FromField.find('\0')), "");
  // The request is number 1, so the reply takes number 2. Comparing the whole message also checks
  // that the To field is padded with NULs after the name, where the request's From field may hold
  // other bytes.
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(toField, {1, 100, 5}, c.Attribute, c.Body, c.Topt));
  // Only the reply remains: a request that was served is deleted.
  EXPECT_EQ(dir.List("netmail"), Lines{"2.msg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerReply, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Examiner, RepliesNumberedAfterTheHighestWithBackupsAndLog) {
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\nBACKUP\r\nBACKUPDIR backup\r\n");
  // The directory must exist before the run, because a BACKUPDIR that does not exist is refused at
  // start-up. The two files in it make new backups start at 3, one above the highest number, and
  // must not be overwritten.
  dir.MakeDir("backup");
  dir.Write("backup/1.msg", "old");
  dir.Write("backup/2.msg", "old");
  const std::string other = RequestBytes(kJoe, {1, 100, 5}, kServer, "hi", {"HELP"}, "Somebody Else");
  const std::string first = RequestBytes(kJoe, {1, 100, 5}, kServer, "one", {"HELP", "Thanks"});
  // The FMPT line makes this sender point 3 of 1:100/6. That shows up twice: as TOPT 3 in the
  // reply and as 1:100/6.3 in the log.
  const std::string second =
      RequestBytes(JoinFields("Ann Other", ""), {1, 100, 6}, kServer, "two", {"\x01" "FMPT 3", "reginfo"});
  dir.Write("netmail/3.msg", other);
  dir.Write("netmail/7.msg", first);
  dir.Write("netmail/9.msg", second);
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  EXPECT_EQ(r.Code, 2);
  // The highest number at the start is 9, so the replies are 10 and 11 and the gaps below are not
  // filled. The served 7 and 9 are gone and the message for somebody else stays. Names are listed
  // in text order, which puts 10.msg before 3.msg.
  EXPECT_EQ(dir.List("netmail"), (Lines{"10.msg", "11.msg", "3.msg"}));
  EXPECT_EQ(dir.Read("netmail/3.msg"), other);
  ExpectMessage(dir, "netmail/10.msg",
                ExpectedReply(kJoe, {1, 100, 5}, 0x0180, ">>> Unknown Command: THANKS\r\n\r\n" + kHelpBlock));
  ExpectMessage(dir, "netmail/11.msg", ExpectedReply(JoinFields("Ann Other", ""), {1, 100, 6}, 0x0180, kInfoBlock, 3));
  EXPECT_EQ(dir.List("backup"), (Lines{"1.msg", "2.msg", "3.msg", "4.msg"}));
  EXPECT_EQ(dir.Read("backup/3.msg"), first);
  EXPECT_EQ(dir.Read("backup/4.msg"), second);
  // THANKS is answered in the reply but has no "Command:" entry here, so only recognised commands
  // are logged. Each message's commands come before its "Processed message" line.
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (Lines{"Command: HELP", "Processed message from Joe User at 1:100/5.", "Command: REGINFO",
                   "Processed message from Ann Other at 1:100/6.3.", "Successful completion."}));
}

TEST(Examiner, OtherZoneRequestIsRedirected) {
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\nAKA 2:250/5\r\n");
  // The request comes from 3:77/1 and is addressed to 3:250/5, while the server is 1:396/1 with
  // the AKA 2:250/5. Net and node match the AKA, so the zone is corrected to 2 for both ends: the
  // reply goes from 2:250/5 to 2:77/1. The console line is the failed comparison of net 396 with
  // net 250.
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {3, 77, 1}, {3, 250, 5}, "hi", {}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), (Lines{"compare 396 250 FALSE", "Exiting with errorlevel 2"}));
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(kJoe, {2, 77, 1}, 0x0180, "", 0, {2, 250, 5}));
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (Lines{"Destination: 3:250/5", "Destination redirected to 2:250/5", "Origin redirected to 2:77/1",
                   "Processed message from Joe User at 2:77/1.", "Successful completion."}));
}

// ---------------------------------------------------------------------------
// Search results.

struct SearchCase {
  const char* Name;
  // Its zone decides which address of a listed node is shown: a sender in zone 2 sees the node's
  // zone 2 AKA.
  Address Sender;
  Lines Request;
  Lines Body;  // every line of the reply between kludges and closing lines
};

// A hit has fixed columns: the name is padded to 30, then comes the date with slashes, then the
// size right-aligned in 10. Here that is 11 + 19 for the name and 4 + 6 for the size, and the
// list's 930201 becomes 93/02/01.
const std::string kPkzHit = "PKZ204G.EXE" + std::string(19, ' ') + "93/02/01" + std::string(4, ' ') + "202574";
const std::string kQeditHit = "qedit.zip" + std::string(21, ' ') + "25/11/03" + std::string(5, ' ') + "12345";
const std::string kZipTxtHit = "zip.txt" + std::string(23, ' ') + "25/01/01" + std::string(7, ' ') + "100";

// PROG looks at names only: PROG ZIP passes over PKZ204G.EXE although its description says PKZIP.
// KEYWORD passes over it too, because ZIP is not a whole word there. Searches are answered in
// message order and ahead of other commands, even when HELP stands first. The last of the closing
// empty lines in each Body is the reply's own and is taken off again by the test.
const SearchCase kSearchCases[] = {
    {"ProgHitsAFile", {1, 100, 5}, {"PROG pkz"},
     {">>> Search result for: PROG PKZ", "", "*** Test BBS, 1:234/5, 555-123-4567", "", "-+- File Section: Utilities",
      kPkzHit, "     PKZIP archiver version 2.04g", "", "", ""}},
    {"ProgHitsAMagicFilename", {1, 100, 5}, {"prog FILES"},
     {">>> Search result for: PROG FILES", "", "*** Test BBS, 1:234/5, 555-123-4567", "",
      "-+- File Section: \"Magic\" filenames", "FILES" + std::string(10, ' ') + "All files here", "", "", ""}},
    {"LowerCaseMagicNeverHit", {1, 100, 5}, {"PROG newf"},
     {">>> Search result for: PROG NEWF", "", "No matches found.", "", "", ""}},
    {"NoMatches", {1, 100, 5}, {"WHAT nothing"},
     {">>> Search result for: WHAT NOTHING", "", "No matches found.", "", "", ""}},
    {"KeywordTestsWholeWordsOnly", {1, 100, 5}, {"KEYWORD zip"},
     {">>> Search result for: KEYWORD ZIP", "", "*** Test BBS, 1:234/5, 555-123-4567", "", "-+- File Section: Editors",
      kQeditHit, "     Quick editor (zip)", "", "*** Other Node, 1:234/6, 555-987-6543", "", "-+- File Section: Misc",
      kZipTxtHit, "     About ZIP files", "", "", ""}},
    {"SearchesInMessageOrderBeforeCommands", {1, 100, 5}, {"HELP", "WHAT editor", "PROG zip"},
     {">>> Search result for: WHAT EDITOR", "", "*** Test BBS, 1:234/5, 555-123-4567", "", "-+- File Section: Editors",
      kQeditHit, "     Quick editor (zip)", "", "", ">>> Search result for: PROG ZIP", "",
      "*** Test BBS, 1:234/5, 555-123-4567", "", "-+- File Section: Editors", kQeditHit, "     Quick editor (zip)", "",
      "*** Other Node, 1:234/6, 555-987-6543", "", "-+- File Section: Misc", kZipTxtHit, "     About ZIP files", "", "",
      "Send HELP for help.", "", ""}},
    {"NodeShownByItsAkaInTheRequestersZone", {2, 300, 1}, {"KEY pkzip"},
     {">>> Search result for: KEY PKZIP", "", "*** Test BBS, 2:250/7, 555-123-4567", "", "-+- File Section: Utilities",
      kPkzHit, "     PKZIP archiver version 2.04g", "", "", ""}},
    {"EmptyTermHitsEverything", {1, 100, 5}, {"PROG"},
     {">>> Search result for: PROG ", "", "*** Test BBS, 1:234/5, 555-123-4567", "",
      "-+- File Section: \"Magic\" filenames", "FILES" + std::string(10, ' ') + "All files here",
      "newfiles" + std::string(7, ' ') + "New files", "", "-+- File Section: Utilities", kPkzHit, "     PKZIP archiver version 2.04g", "", "-+- File Section: Editors",
      kQeditHit, "     Quick editor (zip)", "", "*** Other Node, 1:234/6, 555-987-6543", "", "-+- File Section: Misc",
      kZipTxtHit, "     About ZIP files", "", "", ""}},
};

class ExaminerSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ExaminerSearch, ResultLayout) {
  const SearchCase& c = GetParam();
  TempDir dir;
  BuildExaminerStation(dir);
  // A list's file name holds its address in hex: 01 for the zone, 0EA for net 234 and 005 for the
  // node. The files are scanned in name order, so hits of 1:234/5 come before those of 1:234/6.
  dir.Write("filelists/010EA005.asf", FirstList());
  dir.Write("filelists/010EA006.asf", SecondList());
  dir.Write("netmail/1.msg", RequestBytes(kJoe, c.Sender, kServer, "find", c.Request));
  ProgramRun r = RunProgram(dir);
  // The lists are scanned once per run here, even for the case with two searches. Replies without
  // a search show no scanning lines at all.
  EXPECT_EQ(AfterBanner(r), (Lines{"Scanning filelists\\010EA005.asf", "Scanning filelists\\010EA006.asf",
                                   "Exiting with errorlevel 2"}));
  std::string body = CrLf(c.Body);
  body.resize(body.size() - 2);  // the last empty line is the reply's own closing one
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(kJoe, c.Sender, 0x0180, body));
  // Names with .$$$ belong to work files; none may be left in the station when the run ends.
  for (const std::string& name : dir.List()) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Examiner, LongResultsContinueAfterTheTwoHundredAndFirstLine) {
  TempDir dir;
  BuildExaminerStation(dir);
  std::vector<ListLine> files{{6, "Bulk"}};
  // Five heading lines come before the hits. With two lines for each of the 100 files the result
  // is 205 lines long, so four lines are left over for the second message.
  Lines result{">>> Search result for: PROG F", "", "*** Bulk BBS, 1:234/9, 555-000-0000", "", "-+- File Section: Bulk"};
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.ZIP", i);
    files.push_back({7, name});
    files.push_back({8, "1000"});
    files.push_back({9, "250101"});
    files.push_back({10, "file " + std::to_string(i)});
    // "F000.ZIP" has 8 characters, so 22 blanks fill the 30-column name; the 4-digit size needs 6
    // blanks to end in its column of 10.
    result.push_back(name + std::string(30 - 8, ' ') + "25/01/01" + std::string(6, ' ') + "1000");
    result.push_back("     file " + std::to_string(i));
  }
  dir.Write("filelists/010EA009.asf", List("1:234/9", {}, "Bulk_BBS", "555-000-0000", files));
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "find", {"PROG F"}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 2);
  // This must be an ASSERT: the slices below step 201 lines into the vector and would run past its
  // end if it were shorter.
  ASSERT_EQ(result.size(), 205u);

  // The first part ends right after the CR of the 201st line; the LF that
  // follows it opens the text of the second part.
  std::string first = CrLf(Lines(result.begin(), result.begin() + 201));
  first.pop_back();
  first += "\r\nCONTINUED...\r\n\r\n";
  ExpectMessage(dir, "netmail/2.msg",
                HeaderBytes(kServerName, kJoe, "Inquiry results.", {1, 100, 5}, kServer, 0x0180) +
                    Kludges({1, 100, 5}, kServer) + first + Closing("1:396/1"));
  // The leading LF is the one missing from the first part. The two line ends after the last hit,
  // with the one ExpectedReply adds, make up the three empty lines that close a search result.
  const std::string second = "\n" + CrLf(Lines(result.begin() + 201, result.end())) + "\r\n\r\n";
  ExpectMessage(dir, "netmail/3.msg", ExpectedReply(kJoe, {1, 100, 5}, 0x0180, second));
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg", "3.msg"}));
}

TEST(Examiner, BarredSenderGetsOnlyTheRefusal) {
  TempDir dir;
  BuildExaminerStation(dir, "MOTD motd.txt\r\n");
  dir.Write("motd.txt", "Welcome!");
  dir.Write("zandrlox.rte", "BAR 1:100/5\r\nNORM ALL\r\n");
  dir.Write("filelists/010EA005.asf", FirstList());
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "find", {"PROG PKZ", "HELP", "LISTNODES"}));
  ProgramRun r = RunProgram(dir);
  // No "Scanning" line appears although the request holds a search and a list is present: the
  // refusal comes before any search is done. The BAR line wins because it stands above NORM ALL.
  // The message of the day is still sent, with a line end added as the file has none.
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  ExpectMessage(dir, "netmail/2.msg",
                ExpectedReply(kJoe, {1, 100, 5}, 0x0180,
                              "\r\nWelcome!\r\n"
                              "This server has been configured not to process any requests from your node.\r\n\r\n"));
  for (const std::string& name : dir.List()) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
}

// ---------------------------------------------------------------------------
// Intake of new lists.

const std::string kResponseHead =
    "The following errors and/or warnings are a result of your file list which was recently received:\r\n\r\n";
// Only the status sentence depends on the argument. The text starts with a line end, which gives
// the empty line between the last error message and the status.
std::string ResponseTail(bool usable) {
  return "\r\nFile List Status: " +
         std::string(usable ? "Usable - will be used until new file list arrives."
                            : "Unusable - please resubmit as soon as possible.") +
         "\r\n\r\nPlease correct the errors and resubmit your file list.  If you require assistance, please do not "
         "hesitate to contact the System Operator of this system.\r\n\r\nYour cooperation is appreciated.\r\n\r\n"
         "This message was automatically created by Zanderlox.\r\n\r\n";
}

// Returns the file's modification time in local time, with tm's years since 1900 and months from 0
// turned into calendar numbers. A file that cannot be read gives an empty stamp, which then fails
// the caller's comparison with a real date.
DosDateTime LocalStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  std::tm t{};
  localtime_r(&st.st_mtime, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

TEST(Examiner, IntakeOfAGoodAWarnedAndABadList) {
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\n");
  const std::string good = FirstList();
  const std::string warned =
      EncodeList({{1, "a"}, {2, "hdr"}, {3, "1:234/6"}, {4, "Warned_BBS"}, {5, "555-111-2222"}, {6, "Files"},
                  {7, "PKZ204G.EXE"}, {8, "202574"}, {9, "931301"}, {10, "PKZIP"}});
  const std::string bad = EncodeList({{1, "A"}, {2, "hdr"}, {3, "1:234/7"}, {13, "3:33/3"}, {4, "Bad_BBS"},
                                      {5, "5551112222"}, {6, "Files"}});
  // Written out of order on purpose: the run must take the lists by name, 005, 006, 007. The older
  // .bad file and the older filed list are there to be replaced.
  dir.Write("netfiles/010EA007.asf", bad);
  dir.Write("netfiles/010EA005.asf", good);
  dir.Write("netfiles/010EA006.asf", warned);
  dir.Write("netfiles/010EA007.bad", "an older bad list");
  dir.Write("filelists/010EA005.asf", "an older list");
  const DosDateTime stamp = DaysAgo(3);
  // Moving the list must keep its date, as later runs judge its age by it. Three days back makes
  // the date differ from that of a freshly written file.
  dir.SetDate("netfiles/010EA005.asf", {stamp.Year, stamp.Month, stamp.Day, 12, 0, 0});
  // The three lines have different fates. 1:234/6's line goes, because its new list names no AKA;
  // 1:5/5 has no new list and is left alone; 1:1/1 already holds 2:250/7, so the claim of 1:234/5
  // is refused.
  dir.Write("zandrlox.aka", "1:234/6 9:9/9\r\n1:5/5 1:5/6\r\n1:1/1 2:250/7\r\n");

  ProgramRun r = RunProgram(dir);
  const std::string setAside =
      "Set aside 010EA007.asf from 1:234/7 as 010EA007.bad: Bad telephone number in line 6.";
  // "No inbound netmail." stands although three responses have just been written: the run does not
  // count its own messages as inbound, and the exit code stays 0.
  EXPECT_EQ(AfterBanner(r), (Lines{"Moved 010EA005.asf", "Moved 010EA006.asf", setAside, "No inbound netmail.",
                                   "Exiting with errorlevel 0"}));
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(dir.List("netfiles"), Lines{"010EA007.bad"});
  EXPECT_EQ(dir.Read("netfiles/010EA007.bad"), bad);
  EXPECT_EQ(dir.List("filelists"), (Lines{"010EA005.asf", "010EA006.asf"}));
  // Filed without its AKA line of 2:250/7, which stays 1:1/1's.
  std::string filed = good;
  // In the encoded list the line's code is a single byte, and 13 is the CR character. The AKA line
  // is therefore CR, "2:250/7" and CR LF, 1 + 7 + 2 = 10 bytes. The ASSERT guards the erase, which
  // would throw if the line were not found.
  ASSERT_NE(filed.find("\r2:250/7\r\n"), std::string::npos);
  filed.erase(filed.find("\r2:250/7\r\n"), 10);
  EXPECT_EQ(dir.Read("filelists/010EA005.asf"), filed);
  EXPECT_EQ(dir.Read("filelists/010EA006.asf"), warned);
  const DosDateTime kept = LocalStamp(dir / "filelists/010EA005.asf");
  EXPECT_EQ((std::vector<int>{kept.Year, kept.Month, kept.Day}), (std::vector<int>{stamp.Year, stamp.Month, stamp.Day}));
  // 2:250/7 stays the AKA of the node that named it first.
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:5/5 1:5/6\r\n1:1/1 2:250/7\r\n1:234/7 3:33/3\r\n");

  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg", "3.msg", "4.msg"}));
  // The list of 1:234/5 is good, but the refused AKA is a message for its sysop, so a response
  // goes out with the status "Usable".
  ExpectMessage(dir, "netmail/2.msg",
                ExpectedSysopMessage("File List Response.", {1, 234, 5}, 0x0180,
                                     kResponseHead + "AKA 2:250/7 is already an AKA of 1:1/1; not taken.\r\n" +
                                         ResponseTail(true)));
  ExpectMessage(dir, "netmail/3.msg",
                ExpectedSysopMessage("File List Response.", {1, 234, 6}, 0x0180,
                                     kResponseHead +
                                         "Bad operating system code in line 1.\r\n"
                                         "Bad file date for PKZ204G.EXE in line 9.\r\n" +
                                         ResponseTail(true)));
  ExpectMessage(dir, "netmail/4.msg",
                ExpectedSysopMessage("File List Response.", {1, 234, 7}, 0x0180,
                                     kResponseHead + "Bad telephone number in line 6.\r\n" + ResponseTail(false)));
  // For each list the AKA entry comes first, then the move and the warning. For the bad list the
  // warning stands before the renaming.
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (Lines{"Refused 2:250/7 as AKA for 1:234/5: it is already an AKA of 1:1/1.",
                   "Moved 010EA005.asf from 1:234/5.", "Warned 1:234/5 of errors in file list.",
                   "Moved 010EA006.asf from 1:234/6.", "Warned 1:234/6 of errors in file list.",
                   "Adding 3:33/3 as AKA for 1:234/7.", "Warned 1:234/7 of errors in file list.",
                   "Renamed file list to bad filelist.", setAside, "Successful completion."}));
}

TEST(Examiner, FirstIntakeCreatesTheAkaFile) {
  TempDir dir;
  BuildExaminerStation(dir);
  dir.Write("netfiles/010EA005.asf", FirstList());
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), (Lines{"Creating zandrlox.aka", "Moved 010EA005.asf", "No inbound netmail.",
                                   "Exiting with errorlevel 0"}));
  // Without an existing file nobody holds 2:250/7, so the AKA is taken and nothing has to be
  // reported to the node.
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:234/5 2:250/7\r\n");
  EXPECT_TRUE(dir.List("netmail").empty()) << "a list without messages draws no response";
}

// ---------------------------------------------------------------------------
// Listing commands.

struct ListingCase {
  const char* Name;
  Address Sender;
  std::string Command;
  Lines Block;  // the command's lines; the reply's closing empty line follows
};

// LISTNODES pads the address to 16 columns and the name to 41. ZONES counts a node under its AKAs'
// zones too, so two lists give 2, 1 and 1, while a configured zone without nodes shows 0 and an
// unconfigured one is "Unknown". A short address is completed: 234/5 gets zone 1, and a bare 5
// from 1:234/100 also gets the sender's net 234. Magic names are listed in capitals whatever their
// case in the list.
const ListingCase kListingCases[] = {
    {"ListNodes", {1, 100, 5}, "LISTNODES",
     {">>> Nodes with file lists at this location:",
      "1:234/5" + std::string(9, ' ') + "Test_BBS" + std::string(33, ' ') + "25/11/03  AKAs: 1",
      "1:234/6" + std::string(9, ' ') + "Other_Node" + std::string(31, ' ') + "24/02/29  AKAs: 1", ""}},
    {"ListNodesShowsTheAkaOfTheRequestersZone", {2, 300, 1}, "listnodes",
     {">>> Nodes with file lists at this location:",
      "2:250/7" + std::string(9, ' ') + "Test_BBS" + std::string(33, ' ') + "25/11/03  AKAs: 1",
      "1:234/6" + std::string(9, ' ') + "Other_Node" + std::string(31, ' ') + "24/02/29  AKAs: 1", ""}},
    {"Zones", {1, 100, 5}, "ZONES",
     {">>> List of zones with file listings at this location:", "ZONE  ZONE DESCRIPTION     NODES",
      "   1  North America" + std::string(8 + 4, ' ') + "2", "   2  Europe" + std::string(15 + 4, ' ') + "1",
      "   3  Unknown" + std::string(14 + 4, ' ') + "1", "   5  Nobody here" + std::string(10 + 4, ' ') + "0", ""}},
    {"ListMagicCompletesANetNodePair", {1, 100, 5}, "LISTMAGIC 234/5",
     {">>> List of Magic Filenames at 1:234/5:", "", "Test_BBS, 555-123-4567", "FILES      All files here", "NEWFILES   New files", "", ""}},
    {"ListMagicCompletesABareNode", {1, 234, 100}, "LISTMAGIC 5",
     {">>> List of Magic Filenames at 1:234/5:", "", "Test_BBS, 555-123-4567", "FILES      All files here", "NEWFILES   New files", "", ""}},
    {"ListMagicThroughTheAkaFile", {1, 100, 5}, "LISTMAGIC 2:250/7",
     {">>> List of Magic Filenames at 2:250/7:", "", "Test_BBS, 555-123-4567", "FILES      All files here", "NEWFILES   New files", "", ""}},
    {"ListMagicWithoutMagic", {1, 100, 5}, "LISTMAGIC 1:234/6",
     {">>> List of Magic Filenames at 1:234/6:", "", "Other_Node, 555-987-6543", "No Magic Filenames at this node", "",
      ""}},
    {"ListMagicWithoutArgument", {1, 100, 5}, "LISTMAGIC",
     {">>> List of Magic Filenames at :", "", "Unresolvable node address - ", "", ""}},
    {"ListMagicNoList", {1, 100, 5}, "LISTMAGIC 9:9/9",
     {">>> List of Magic Filenames at 9:9/9:", "", "No file lists for 9:9/9 at this site.", "", ""}},
    {"ListMagicNegativePart", {1, 100, 5}, "LISTMAGIC 1:-5/3",
     {">>> List of Magic Filenames at 1:-5/3:", "", "Unresolvable node address - 1:-5/3", "", ""}},
    {"ListSections", {1, 100, 5}, "LISTSECTIONS 1:234/5",
     {">>> List of File Sections at 1:234/5:", "", "Test_BBS, 555-123-4567", "     Utilities", "     Editors", "", ""}},
    {"ListSectionsThroughTheAkaFile", {1, 100, 5}, "LISTSECTIONS 3:33/3",
     {">>> List of File Sections at 3:33/3:", "", "Other_Node, 555-987-6543", "     Misc", "", ""}},
    {"ListAkaForAll", {1, 100, 5}, "LISTAKA",
     {">>> AKA list for all nodes:", "", "Test_BBS", "Primary Address: 1:234/5", "AKAs: 2:250/7.", "", "Other_Node",
      "Primary Address: 1:234/6", "AKAs: 3:33/3.", ""}},
    {"ListAkaOfAnAka", {1, 100, 5}, "LISTAKA 2:250/7",
     {">>> AKA list for: 2:250/7", "", "Test_BBS", "Primary Address: 1:234/5", "AKAs: 2:250/7.", ""}},
    {"ListAkaNoList", {1, 100, 5}, "LISTAKA 9:9/9",
     {">>> AKA list for: 9:9/9", "", "Node does not have file list here.", "", ""}},
    {"ListAkaNegativePart", {1, 100, 5}, "LISTAKA 1:-5/3",
     {">>> AKA list for: 1:-5/3", "", "Unresolvable node address - 1:-5/3", "", ""}},
};

class ExaminerListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ExaminerListing, Block) {
  const ListingCase& c = GetParam();
  TempDir dir;
  // The zones are configured out of order on purpose: the ZONES answer must come sorted by number.
  BuildExaminerStation(dir, "ZONE 2 Europe\r\nZONE 1 North America\r\nZONE 5 Nobody here\r\n");
  dir.Write("filelists/010EA005.asf", FirstList());
  dir.Write("filelists/010EA006.asf", SecondList());
  // LISTNODES prints the date of the list's file, so both are fixed here; 29 February also checks
  // a leap day.
  dir.SetDate("filelists/010EA005.asf", {2025, 11, 3, 12, 0, 0});
  dir.SetDate("filelists/010EA006.asf", {2024, 2, 29, 12, 0, 0});
  // Written by hand because the lists are placed straight into filelists and no intake runs to
  // record their AKAs. Lookups such as LISTMAGIC 2:250/7 depend on this file.
  dir.Write("zandrlox.aka", "1:234/5 2:250/7\r\n1:234/6 3:33/3\r\n");
  dir.Write("netmail/1.msg", RequestBytes(kJoe, c.Sender, kServer, "list", {c.Command}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(kJoe, c.Sender, 0x0180, CrLf(c.Block)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerListing, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// REGISTER, the registry and outbound file requests.

struct RegisterCase {
  const char* Name;
  std::string Registry;
  std::string Route;
  Lines Request;
  int Topt;
  Lines Block;
  // Empty means that the registry must stay as it was, not that it becomes empty.
  std::string RegistryAfter;
  // The request file expected (path below the station, content); empty: no
  // outbound file at all.
  std::string RequestFile, RequestLines;
  // This and the attribute are only looked at when RequestFile is set; cases that are refused
  // leave them empty.
  Address FileRequestTo;
  uint16_t FileRequestAttribute;
};

// The opening lines of each successful answer. They name 1:234/5 because the test sends every
// request from there, and they have to be defined before the table that copies them.
const Lines kRegistered{">>> Register request results:", "Node 1:234/5 is now registered.",
                        "Zanderlox compliant file list has now been requested."};

// With a forwarding node the outbound files are named after that node, but the file asked for is
// still the sender's: 00ea0000.req asks for 010EA005.asf. REQHOLD adds 0x0200 to the file request
// only; the reply keeps 0x0180. A point, a bad address, a known node, or a NOTIFY or BAR route for
// the node to be asked leaves registry and outbound untouched.
const RegisterCase kRegisterCases[] = {
    {"Plain", "", "NORM ALL\r\n", {"REGISTER"}, 0,
     {kRegistered[0], kRegistered[1], kRegistered[2], "File lists will be requested from 1:234/5.", ""},
     "1:234/5 1:234/5\r\n", "outbound/00ea0005", "010EA005.asf\r\n", {1, 234, 5}, 0x0180},
    {"ForwardingNode", "1:9/9 1:9/9\r\n", "NORM ALL\r\n", {"register 1:234/0"}, 0,
     {kRegistered[0], kRegistered[1], kRegistered[2], "File lists will be requested from 1:234/0.", ""},
     "1:9/9 1:9/9\r\n1:234/5 1:234/0\r\n", "outbound/00ea0000", "010EA005.asf\r\n", {1, 234, 0}, 0x0180},
    {"ReqholdNotice", "", "REQHOLD 1:234/5\r\nNORM ALL\r\n", {"REGISTER"}, 0,
     {kRegistered[0], kRegistered[1], kRegistered[2], "File lists will be requested from 1:234/5.", "",
      "This server has been configured to put all file requests to 1:234/5 on hold.  Please be sure to have this "
      "system polled once a month.",
      ""},
     "1:234/5 1:234/5\r\n", "outbound/00ea0005", "010EA005.asf\r\n", {1, 234, 5}, 0x0380},
    {"InvalidForwardingAddress", "", "NORM ALL\r\n", {"REGISTER HOST"}, 0,
     {">>> Register request results:", "Invalid forwarding address: HOST", "It is not of the form zone:net/node.",
      ""},
     "", "", "", {}, 0},
    {"NegativeForwardingAddress", "", "NORM ALL\r\n", {"REGISTER 1:-5/3"}, 0,
     {">>> Register request results:", "Invalid forwarding address: 1:-5/3", "Its net number is negative.", ""},
     "", "", "", {}, 0},
    {"PointSender", "", "NORM ALL\r\n", {"\x01" "FMPT 7", "REGISTER"}, 7,
     {">>> Register request results:", "Points can not register with Zanderlox.",
      "Your system must be listed in the nodelist.", ""},
     "", "", "", {}, 0},
    {"AlreadyRegistered", "1:234/5 1:234/5\r\n", "NORM ALL\r\n", {"REGISTER 1:234/0"}, 0,
     {">>> Register request results:", "Node 1:234/5 is already registered here.", ""}, "1:234/5 1:234/5\r\n", "", "",
     {}, 0},
    {"NotifySender", "", "NOTIFY 1:234/5\r\nNORM ALL\r\n", {"REGISTER"}, 0,
     {">>> Register request results:",
      "This server has been configured not to make any file requests from 1:234/5.",
      "Please choose another node to route your file list to.", ""},
     "", "", "", {}, 0},
    {"BarredForwardingNode", "", "BAR 1:234/0\r\nNORM ALL\r\n", {"REGISTER 1:234/0"}, 0,
     {">>> Register request results:",
      "This server has been configured not to make any file requests from 1:234/0.",
      "Please choose another node to route your file list to.", ""},
     "", "", "", {}, 0},
};

// The text names the node whose list is wanted, not the node that is asked, so it also fits the
// case that goes through 1:234/0.
const std::string kFileRequestText =
    "This is a request for the ZanList file list of 1:234/5.\r\n"
    "Ensure that it is available for file request.\r\n\r\n"
    "If this file request fails, you can send the file directly to the server's address.\r\n\r\n";

class ExaminerRegister : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(ExaminerRegister, BlockRegistryAndOutbound) {
  const RegisterCase& c = GetParam();
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\n");
  dir.Write("zandrlox.reg", c.Registry);
  dir.Write("zandrlox.rte", c.Route);
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 234, 5}, kServer, "reg", c.Request));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(kJoe, {1, 234, 5}, 0x0180, CrLf(c.Block), c.Topt));
  EXPECT_EQ(dir.Read("zandrlox.reg"), c.RegistryAfter.empty() ? c.Registry : c.RegistryAfter);
  const Lines logged = LogTexts(dir.Read("zandrlox.log"));
  if (c.RequestFile.empty()) {
    EXPECT_TRUE(dir.List("outbound").empty());
    EXPECT_EQ(dir.List("netmail"), Lines{"2.msg"});
    // The command is compared unconverted, which works because the refused cases write theirs in
    // capitals. A new one in lower case would need the conversion used further down.
    EXPECT_EQ(logged, (Lines{"Command: " + c.Request.back(), "Processed message from Joe User at 1:234/5" +
                                                                 std::string(c.Topt ? ".7." : "."),
                             "Successful completion."}));
    return;
  }
  const std::string base = c.RequestFile.substr(std::string("outbound/").size());
  // The request comes as a pair: the .req names the wanted file, and the .flo exists but stays
  // empty.
  EXPECT_EQ(dir.List("outbound"), (Lines{base + ".flo", base + ".req"}));
  EXPECT_EQ(dir.Read(c.RequestFile + ".flo"), "");
  EXPECT_EQ(dir.Read(c.RequestFile + ".req"), c.RequestLines);
  ExpectMessage(dir, "netmail/3.msg",
                ExpectedSysopMessage("File Request.", c.FileRequestTo, c.FileRequestAttribute, kFileRequestText));
  // The log shows commands in capitals while a case may send them in lower case. The cast to
  // unsigned char is needed because toupper is undefined for negative values other than EOF.
  std::string upper = c.Request.back();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(logged, (Lines{"Command: " + upper, "Processed message from Joe User at 1:234/5.",
                           "Requested 010EA005.asf from " + AddressText(c.FileRequestTo),
                           "Added node 1:234/5 to registry.", "Successful completion."}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerRegister, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Examiner, FrontDoorRequestsByNetmailOnly) {
  TempDir dir;
  BuildExaminerStation(dir, "MAILER FrontDoor\r\n");
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 234, 5}, kServer, "reg", {"REGISTER"}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(dir.List("outbound").empty());
  // With this mailer the wanted file's name is the subject and 0x0800 is added to the attribute,
  // so the message itself is the file request and nothing is put in outbound. It is number 3
  // because the reply to REGISTER took 2.
  std::string expected =
      HeaderBytes(kServerName, "Sysop", "010EA005.asf", {1, 234, 5}, kServer, 0x0080 + 0x0100 + 0x0800) +
      Kludges({1, 234, 5}, kServer) + kFileRequestText + Closing("1:396/1");
  ExpectMessage(dir, "netmail/3.msg", expected);
}

// ---------------------------------------------------------------------------
// The month change.

TEST(Examiner, FirstRunOfTheMonthRequestsEveryRegisteredList) {
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\n");
  // Without the control file the run takes the month as changed, which sets off the requests.
  std::remove((dir / "zandrlox.ctl").c_str());
  // Two of the six entries must be passed over: 1:396/1 is the server itself, and 1:234/6 has a
  // list that is recent enough. 1:234/5, 2:250/7 and 10:5/5 have no list here, and the list of
  // 1:234/8 is too old.
  dir.Write("zandrlox.reg",
            "1:234/5 1:234/5\r\n1:396/1 1:396/1\r\n1:234/6 1:234/6\r\n1:234/8 1:234/8\r\n2:250/7 2:250/7\r\n"
            "10:5/5 10:5/5\r\n");
  dir.Write("filelists/010EA006.asf", SecondList());
  dir.Write("filelists/010EA008.asf", SecondList());
  // The two sides of the limit: a list 15 days old is still good, one of 16 days is asked for
  // again.
  const DosDateTime fresh = DaysAgo(15), stale = DaysAgo(16);
  dir.SetDate("filelists/010EA006.asf", fresh);
  dir.SetDate("filelists/010EA008.asf", stale);

  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), (Lines{"Writing control file zandrlox.ctl", "No inbound netmail.",
                                   "Exiting with errorlevel 0"}));
  EXPECT_EQ(dir.Read("zandrlox.ctl"), ControlForToday());
  // In outbound, net and node have four hex digits each, so 1:234/5 is 00ea0005. Other zones get a
  // directory with the zone as a three-digit hex extension: .002 for zone 2 and .00a for zone 10.
  EXPECT_EQ(dir.List("outbound"), (Lines{"00ea0005.flo", "00ea0005.req", "00ea0008.flo", "00ea0008.req"}));
  EXPECT_EQ(dir.Read("outbound/00ea0005.req"), "010EA005.asf\r\n");
  EXPECT_EQ(dir.Read("outbound/00ea0008.req"), "010EA008.asf\r\n");
  EXPECT_EQ(dir.List("outbound.002"), (Lines{"00fa0007.flo", "00fa0007.req"}));
  EXPECT_EQ(dir.Read("outbound.002/00fa0007.req"), "020FA007.asf\r\n");
  EXPECT_EQ(dir.List("outbound.00a"), (Lines{"00050005.flo", "00050005.req"}));
  EXPECT_EQ(dir.Read("outbound.00a/00050005.req"), "0A005005.asf\r\n");
  EXPECT_EQ(dir.Read("outbound.00a/00050005.flo"), "");

  auto text = [](const std::string& node) {
    return "This is a request for the ZanList file list of " + node +
           ".\r\nEnsure that it is available for file request.\r\n\r\n"
           "If this file request fails, you can send the file directly to the server's address.\r\n\r\n";
  };
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg", "3.msg", "4.msg", "5.msg"}));
  ExpectMessage(dir, "netmail/2.msg", ExpectedSysopMessage("File Request.", {1, 234, 5}, 0x0180, text("1:234/5")));
  ExpectMessage(dir, "netmail/3.msg", ExpectedSysopMessage("File Request.", {1, 234, 8}, 0x0180, text("1:234/8")));
  ExpectMessage(dir, "netmail/4.msg", ExpectedSysopMessage("File Request.", {2, 250, 7}, 0x0180, text("2:250/7")));
  ExpectMessage(dir, "netmail/5.msg", ExpectedSysopMessage("File Request.", {10, 5, 5}, 0x0180, text("10:5/5")));
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (Lines{"Requested 010EA005.asf from 1:234/5", "Requested 010EA008.asf from 1:234/8",
                   "Requested 020FA007.asf from 2:250/7", "Requested 0A005005.asf from 10:5/5",
                   "Successful completion."}));

  // The next run in the same month requests nothing more.
  r = RunProgram(dir);
  // The exit code is 1 and not 0 because the four requests of the first run still lie in netmail,
  // addressed to others. The missing "Writing control file" line shows that the stored date was
  // accepted.
  EXPECT_EQ(AfterBanner(r), (Lines{"Exiting with errorlevel 1"}));
  EXPECT_EQ(dir.Read("outbound/00ea0005.req"), "010EA005.asf\r\n");
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg", "3.msg", "4.msg", "5.msg"}));
}

// Number 1 of a *.msg area is a tosser's high-water mark, never exported and
// overwritten by the tosser: the run never writes it, and leaves a 1.msg that
// is there alone.
TEST(Examiner, TheFirstMessageWrittenIsNeverNumberOne) {
  // A header with an empty text. It only has to be a message whose bytes can be recognised again
  // after the run.
  const std::string highWater = HeaderBytes(JoinFields("Tosser", ""), JoinFields("Nobody", ""), "", kServer,
                                            kServer, 0) + std::string(1, '\0');
  // The new number is one above the highest, but at least 2. An empty directory and 0.msg both
  // lead to 2, not 1; notes.msg has no number and does not count; 1 and 5 lead to 6.
  const struct {
    const char* name;
    Lines before;
    std::string written;
  } cases[] = {
      {"empty netmail directory", {}, "2.msg"},
      {"highest number 0", {"0.msg", "notes.msg"}, "2.msg"},
      {"a high-water mark in 1.msg", {"1.msg"}, "2.msg"},
      {"numbers above 1 go on as before", {"1.msg", "5.msg"}, "6.msg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    BuildStation(dir);
    // The missing control file together with one registered node makes the run write exactly one
    // message, whose number is what is tested.
    std::remove((dir / "zandrlox.ctl").c_str());
    dir.Write("zandrlox.reg", "1:234/5 1:234/5\r\n");
    for (const std::string& name : c.before) dir.Write("netmail/" + name, highWater);
    RunProgram(dir);
    // The directory must hold the old files and just the one new one. Sorting puts the names in
    // the order in which List returns them.
    Lines after = c.before;
    after.push_back(c.written);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(dir.List("netmail"), after);
    for (const std::string& name : c.before) EXPECT_EQ(dir.Read("netmail/" + name), highWater) << name;
    // The subject starts at byte 72, after the two 36-byte names, and "File Request." is 13
    // characters long. This shows that the new file is the server's message.
    EXPECT_EQ(dir.Read("netmail/" + c.written).substr(72, 13), "File Request.");
  }
}

TEST(Examiner, GarbledControlFileIsWrittenAnew) {
  TempDir dir;
  BuildExaminerStation(dir);
  dir.Write("zandrlox.ctl", "xx\r\nyy\r\n");
  ProgramRun r = RunProgram(dir);
  const Lines console = AfterBanner(r);
  EXPECT_EQ(r.Code, 0);
  // Searched for instead of compared as a whole, since the test is about two lines only: the file
  // must be written anew, and unreadable contents must not set off the maintenance.
  EXPECT_NE(std::find(console.begin(), console.end(), "Writing control file zandrlox.ctl"), console.end());
  EXPECT_EQ(std::find(console.begin(), console.end(), "Performing periodic maintenance..."), console.end());
  EXPECT_EQ(dir.Read("zandrlox.ctl"), ControlForToday());
}

// ---------------------------------------------------------------------------
// Periodic maintenance and its notices.

std::string Notice(const std::string& line3) {
  // The frame shared by the three notices; only the middle paragraph differs. It ends with a
  // single line end and goes through ExpectedSysopMessage, which adds nothing before the closing
  // lines.
  return "Please note the following:\r\n\r\n" + line3 +
         "\r\n\r\nYour cooperation is appreciated.\r\n\r\nThis message was automatically created by Zanderlox.\r\n";
}

// Each notice text is one long line without line ends, so the pieces joined here must keep the
// blanks at their seams.
const std::string kMissingText =
    "Although your system is registered at this server, we do not have a file list here for your node.  Please "
    "prepare a file list using ZanList and send it to the server at the address below.  Ensure that you place the "
    "file list in a file requestable directory so that the server can automatically request your file list in "
    "the future.";
const std::string kUnregisteredText =
    "Although your system is not registered at this server, we do have a file list here for your node.  Please "
    "register your system with this server by issuing the 'REGISTER' command in a netmail message to Zanderlox at "
    "this address.  Issue the 'HELP' command for more information.";
// The date is that of the list's file, as yy/mm/dd.
std::string OldText(const std::string& date) {
  return "Your file list is over 40 days old.  It is dated " + date +
         ".  Please ensure that you run ZanList at least once a month, and that the file created by it is placed in "
         "a file-requestable directory.  Updated lists can be sent to the server at any time.  You don't have to wait "
         "for it to be requested at the beginning of each month.";
}

// Two digits with a leading zero; the modulo cuts a year such as 2025 down to 25.
std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

// The periodic notices go out only more than ten days after the 1st: on
// the first eleven days of a month the program runs under faketime on the
// 15th, so that the test holds on every day it is run.
constexpr const char* kFaketime = "/usr/bin/faketime";

// The day may become zero or negative and mktime carries it into earlier months: 40 days before 15
// March is day -25, which in a common year is 3 February. Noon and tm_isdst = -1 keep a change to
// or from summer time from moving the result to a neighbouring day.
DosDateTime DaysBefore(const DosDateTime& from, int n) {
  std::tm t{};
  t.tm_year = from.Year - 1900;
  t.tm_mon = from.Month - 1;
  t.tm_mday = from.Day - n;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const std::time_t then = std::mktime(&t);
  std::tm u{};
  localtime_r(&then, &u);
  return {u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, 12, 0, 0};
}

ProgramRun RunOn(const TempDir& dir, const std::optional<DosDateTime>& fakeDay) {
  // Without a day to pretend, the run is an ordinary one and needs no extra program.
  if (!fakeDay) return RunProgram(dir);
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d 12:00:00", fakeDay->Year, fakeDay->Month, fakeDay->Day);
  // NO_FAKE_STAT: the lists' dates are read as they stand, not moved with
  // the clock. A sanitizer build's runtime accepts the preloaded clock.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already in the environment are kept and the new one is put behind them, separated by a
  // colon. Setting the variable outright would drop what the caller had chosen.
  const std::string asanOptions =
      std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  // The order of the words matters: env takes the settings first, then starts faketime with the
  // time, which starts the server. ZLX_BINARY is named here directly because RunProgram is not
  // used on this path.
  return RunCommand({"/usr/bin/env", "NO_FAKE_STAT=1", asanOptions, kFaketime, when, ZLX_BINARY}, dir.Path());
}

TEST(Examiner, PeriodicMaintenanceSendsItsThreeNotices) {
  const DosDateTime real = Today();
  std::optional<DosDateTime> fakeDay;
  // The first day that needs no pretended clock is the 12th, eleven days after the 1st. The test
  // is skipped only when the clock is needed and faketime is missing; later in the month it runs
  // without it.
  if (real.Day < 12) {
    if (access(kFaketime, X_OK) != 0) GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
    fakeDay = DosDateTime{real.Year, real.Month, 15, 12, 0, 0};
  }
  // The dates below must be built from the day the server will see, not from the real one, or the
  // ages of the lists would be off.
  const DosDateTime today = fakeDay.value_or(real);
  const std::string control = std::to_string(today.Month) + "\r\n" + std::to_string(today.Day) + "\r\n";
  TempDir dir;
  BuildExaminerStation(dir, "LOG\r\nAKA 2:250/5\r\n");
  // The stored month is the current one, so no monthly requests are made, and the stored day 1
  // lies far enough back for the maintenance to run.
  dir.Write("zandrlox.ctl", std::to_string(today.Month) + "\r\n1\r\n");
  // 2:250/9 and 1:234/5 are registered but have no list. 1:234/6 has both and hears nothing.
  // 1:234/8 is left out here although it has a list, so it gets two notices: not registered, and
  // too old.
  dir.Write("zandrlox.reg", "1:234/5 1:234/5\r\n2:250/9 2:250/9\r\n1:234/6 1:234/6\r\n");
  dir.Write("filelists/010EA006.asf", SecondList());
  dir.Write("filelists/010EA008.asf", SecondList());
  // The two sides of the limit: "over 40 days" means that a list of exactly 40 days draws no
  // notice and one of 41 does.
  const DosDateTime notOld = DaysBefore(today, 40), old = DaysBefore(today, 41);
  dir.SetDate("filelists/010EA006.asf", notOld);
  dir.SetDate("filelists/010EA008.asf", old);

  ProgramRun r = RunOn(dir, fakeDay);
  EXPECT_EQ(AfterBanner(r), (Lines{"Performing periodic maintenance...", "Writing control file zandrlox.ctl",
                                   "No inbound netmail.", "Exiting with errorlevel 0"}));
  // The day is stored along with the month, which is what keeps the second run below from sending
  // the notices again.
  EXPECT_EQ(dir.Read("zandrlox.ctl"), control);
  EXPECT_EQ(dir.List("netmail"), (Lines{"2.msg", "3.msg", "4.msg", "5.msg"}));
  // Registered nodes are walked newest line first.
  ExpectMessage(dir, "netmail/2.msg",
                ExpectedSysopMessage("Missing File List.", {2, 250, 9}, 0x0180, Notice(kMissingText), {2, 250, 5}), today);
  ExpectMessage(dir, "netmail/3.msg",
                ExpectedSysopMessage("Missing File List.", {1, 234, 5}, 0x0180, Notice(kMissingText)), today);
  ExpectMessage(dir, "netmail/4.msg",
                ExpectedSysopMessage("Unregistered System.", {1, 234, 8}, 0x0180, Notice(kUnregisteredText)), today);
  const std::string dated = Two(old.Year) + "/" + Two(old.Month) + "/" + Two(old.Day);
  ExpectMessage(dir, "netmail/5.msg",
                ExpectedSysopMessage("Out of date file list.", {1, 234, 8}, 0x0180, Notice(OldText(dated))), today);
  EXPECT_EQ(LogTexts(dir.Read("zandrlox.log")),
            (Lines{"Notified 2:250/9 of missing file list.", "Notified 1:234/5 of missing file list.",
                   "Notified 1:234/8 of not being registered.", "Notified 1:234/8 of old file list.",
                   "Successful completion."}));
  EXPECT_TRUE(dir.List("outbound").empty());

  // The stored day is today now: the next run does nothing.
  r = RunOn(dir, fakeDay);
  // The notices are still in netmail and addressed to others, hence code 1.
  EXPECT_EQ(AfterBanner(r), (Lines{"Exiting with errorlevel 1"}));
}

// ---------------------------------------------------------------------------
// Help, information and message-of-the-day texts.

struct TextCase {
  const char* Name;
  std::string Help;
  std::string Motd;  // empty: no MOTD line in the configuration
  Lines Request;
  std::vector<std::string> Bodies;  // each message's text between kludges and closing lines
};

// Both ends are included, so NumberedLines(202, 402) gives 201 lines, exactly one full part.
std::string NumberedLines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "Line " + std::to_string(i) + "\r\n";
  return s;
}

const std::string kContinued = "\r\nCONTINUED...\r\n\r\n";
// What follows the heading of a search without hits: an empty line, the sentence and two more
// empty lines.
const std::string kNoMatch = "\r\nNo matches found.\r\n\r\n\r\n";

// The 450 help lines split into 1 to 201, 202 to 402 and 403 to 450. The LF cut off at the end of
// a part opens the next one. The message of the day does not count towards the 201 lines and is
// not repeated in later parts. A text without a final line end gets one, and a Ctrl-Z ends the
// text, so nothing after it is sent.
const TextCase kTextCases[] = {
    {"LongHelpSplitsInThree", NumberedLines(1, 450), "", {"HELP"},
     {NumberedLines(1, 201).substr(0, NumberedLines(1, 201).size() - 1) + kContinued,
      "\n" + NumberedLines(202, 402).substr(0, NumberedLines(202, 402).size() - 1) + kContinued,
      "\n" + NumberedLines(403, 450) + "\r\n\r\n"}},
    {"HelpWithoutFinalLineEnd", "Only line", "", {"HELP"}, {"Only line\r\n\r\n"}},
    {"TwoHelpCommands", "Help.\r\n", "", {"HELP", "HELP"}, {"Help.\r\n\r\nHelp.\r\n\r\n\r\n"}},
    {"MotdStopsAtCtrlZ", "x\r\n", "Hello\r\n\x1AHidden\r\n", {}, {"\r\nHello\r\n\r\n\r\n"}},
    {"MotdOnlyInTheFirstPart", NumberedLines(1, 250), "Motd\r\n", {"HELP"},
     {"\r\nMotd\r\n\r\n" + NumberedLines(1, 201).substr(0, NumberedLines(1, 201).size() - 1) + kContinued,
      "\n" + NumberedLines(202, 250) + "\r\n\r\n"}},
    {"EmptyCatalogueAnswersEverySearch", "x\r\n", "", {"PROG a", "WHAT b", "KEY c"},
     {">>> Search result for: PROG A\r\n" + kNoMatch + ">>> Search result for: WHAT B\r\n" + kNoMatch +
      ">>> Search result for: KEY C\r\n" + kNoMatch + "\r\n"}},
};

class ExaminerTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ExaminerTexts, CopiedIntoReplies) {
  const TextCase& c = GetParam();
  TempDir dir;
  // Only the configuration line decides whether the text is used; motd.txt is written for each
  // case, if need be empty.
  BuildExaminerStation(dir, c.Motd.empty() ? "" : "MOTD motd.txt\r\n");
  dir.Write("zandrhlp.txt", c.Help);
  dir.Write("motd.txt", c.Motd);
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "texts", c.Request));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), Lines{"Exiting with errorlevel 2"});
  Lines names;
  for (std::size_t i = 0; i < c.Bodies.size(); ++i) {
    const std::string name = std::to_string(i + 2) + ".msg";
    names.push_back(name);
    // Built from its parts instead of with ExpectedReply, because a part that is continued does
    // not end with the reply's closing empty line. The Bodies therefore carry their own endings in
    // full.
    ExpectMessage(dir, "netmail/" + name,
                  HeaderBytes(kServerName, kJoe, "Inquiry results.", {1, 100, 5}, kServer, 0x0180) +
                      Kludges({1, 100, 5}, kServer) + c.Bodies[i] + Closing("1:396/1"));
  }
  std::sort(names.begin(), names.end());
  // Comparing the whole directory proves that there are no more parts than Bodies and that the
  // request is gone.
  EXPECT_EQ(dir.List("netmail"), names);
  for (const std::string& name : dir.List()) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Which messages are served, and the route file.

struct SelectionCase {
  const char* Name;
  std::string ExtraConfig;
  std::string To;
  // The address in the message header. Zone 0 stands for a header without one, so that the zone
  // has to come from the text lines or is ignored.
  Address Dest;
  Lines Request;
  // 2 when the message is served, 1 when it is left where it is.
  int Code;
};

// The server's own name only has to begin the To field, but an alias must match it in full:
// FileFinders is not FILEFINDER. Case does not matter for either. An INTL line overrides the
// header, so a message whose header says 396/1 is left alone when INTL names 1:400/9.
const SelectionCase kSelectionCases[] = {
    {"NameMayGoOnAfterTheServerName", "", "ZANDERLOX Server", kServer, {}, 2},
    {"AliasInAnyCase", "ALIAS FILEFINDER\r\n", "FileFinder", kServer, {}, 2},
    {"AliasMustBeTheWholeName", "ALIAS FILEFINDER\r\n", "FileFinders", kServer, {}, 1},
    {"AkaAddress", "AKA 2:250/5\r\n", "Zanderlox", {2, 250, 5}, {}, 2},
    // The net/node match ignores the zone whether or not the log is kept.
    {"NoZoneWithoutLogging", "", "Zanderlox", {0, 396, 1}, {}, 2},
    {"NoZoneWithLogging", "LOG\r\n", "Zanderlox", {0, 396, 1}, {}, 2},
    {"ZoneFromMsgid", "", "Zanderlox", {0, 396, 1}, {"\x01MSGID: 1:100/5@fidonet 12345678"}, 2},
    {"IntlNamesOtherNode", "", "Zanderlox", {0, 396, 1}, {"\x01INTL 1:400/9 1:100/5"}, 1},
    {"OtherNode", "LOG\r\n", "Zanderlox", {1, 400, 9}, {}, 1},
};

class ExaminerSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ExaminerSelection, ServedOrLeft) {
  const SelectionCase& c = GetParam();
  TempDir dir;
  BuildExaminerStation(dir, c.ExtraConfig);
  const std::string request = RequestBytes(kJoe, {1, 100, 5}, c.Dest, "hi", c.Request, c.To);
  dir.Write("netmail/1.msg", request);
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, c.Code) << r.Output;
  if (c.Code == 1) {
    EXPECT_EQ(dir.List("netmail"), Lines{"1.msg"});
    // A message that is not served must keep each byte, header included.
    EXPECT_EQ(dir.Read("netmail/1.msg"), request);
  } else {
    EXPECT_EQ(dir.List("netmail"), Lines{"2.msg"});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct RouteCase {
  const char* Name;
  std::string Route;  // empty: no route file
  Address Sender;
  uint16_t Attribute;
  // The exact output matters here, as a bad route command is reported on the console each time the
  // file is read through.
  Lines Console;  // after the banner
};

// The bad command is reported twice because answering one message looks the route up twice, and
// the search still goes on to the HOLD line. 1* covers node 15 but not 20. An address without a
// zone gets the server's. A bare number takes the net before it, so 7 and 5 after 1:396/1 belong
// to net 396 and do not hold the sender 1:100/5.
const RouteCase kRouteCases[] = {
    {"MissingRouteFileIsCreated", "", {1, 100, 5}, 0x0180, {"Creating route file...", "Exiting with errorlevel 2"}},
    {"BadCommandAtEveryLookup", "FOO ALL\r\nHOLD 1:100/*\r\n", {1, 100, 5}, 0x0380,
     {"Bad command in route file - FOO.", "Bad command in route file - FOO.", "Exiting with errorlevel 2"}},
    {"NodeRange", "MAILHOLD 1:100/1*\r\n", {1, 100, 15}, 0x0380, {"Exiting with errorlevel 2"}},
    {"OutsideTheRange", "MAILHOLD 1:100/1*\r\n", {1, 100, 20}, 0x0180, {"Exiting with errorlevel 2"}},
    {"FirstMatchingLineWins", "HOLD 1:100/6\r\nNORM ALL\r\n", {1, 100, 5}, 0x0180, {"Exiting with errorlevel 2"}},
    {"NetNodeInTheServersZone", "MAILHOLD 100/5 ; comment\r\n", {1, 100, 5}, 0x0380, {"Exiting with errorlevel 2"}},
    {"CurrentNetCarriesOn", "HOLD 1:396/1 7 5\r\nNORM 1:100/4 5\r\n", {1, 100, 5}, 0x0180,
     {"Exiting with errorlevel 2"}},
};

class ExaminerRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ExaminerRoute, ReplyAttribute) {
  const RouteCase& c = GetParam();
  TempDir dir;
  BuildExaminerStation(dir);
  // BuildExaminerStation leaves a route file behind, so the case without one has to remove it;
  // writing an empty file would not be the same.
  if (c.Route.empty()) std::remove((dir / "zandrlox.rte").c_str());
  else dir.Write("zandrlox.rte", c.Route);
  dir.Write("netmail/1.msg", RequestBytes(kJoe, c.Sender, kServer, "hi", {}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(AfterBanner(r), c.Console);
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(kJoe, c.Sender, c.Attribute, ""));
  if (c.Route.empty()) {
    // The new file must hold a rule that fits everyone, which gives the reply the usual 0x0180 in
    // the same run.
    EXPECT_EQ(dir.Read("zandrlox.rte"), "NORM ALL\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExaminerRoute, ::testing::ValuesIn(kRouteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Examiner, TwoRequestsToOneNodeShareTheFlowFile) {
  TempDir dir;
  BuildExaminerStation(dir, "NOKILLSEND\r\n");
  std::remove((dir / "zandrlox.ctl").c_str());
  // Both nodes are reached through 1:234/0, so their requests meet in one pair of files named
  // after that node. The second name has to be added to the .req and not replace the first.
  dir.Write("zandrlox.reg", "1:234/5 1:234/0\r\n1:234/6 1:234/0\r\n");
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(dir.List("outbound"), (Lines{"00ea0000.flo", "00ea0000.req"}));
  EXPECT_EQ(dir.Read("outbound/00ea0000.flo"), "");
  EXPECT_EQ(dir.Read("outbound/00ea0000.req"), "010EA005.asf\r\n010EA006.asf\r\n");
  // 2.msg and 3.msg: the two "File Request." messages.
  const std::string bytes = dir.Read("netmail/3.msg");
  // The attribute is at byte 186: the date field ends at 164 and eleven 16-bit words lie in
  // between. The check for 190 bytes, the size of the whole header, comes first so that substr has
  // something to read.
  ASSERT_GE(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(186, 2), Word(0x0100)) << "no KillSent, NORM: Local alone";
}

TEST(Examiner, ListNodesCutsNamesAtForty) {
  TempDir dir;
  BuildExaminerStation(dir);
  // One name is exactly as long as the column and one is five characters longer. The first keeps
  // the blank before the date; the second loses "ongXX" and the date follows directly.
  const std::string forty(40, 'N'), fortyFive = std::string(40, 'L') + "ongXX";
  dir.Write("filelists/010EA005.asf", List("1:234/5", {}, forty, "555-123-4567", {{6, "S"}}));
  dir.Write("filelists/010EA006.asf", List("1:234/6", {}, fortyFive, "555-123-4567", {{6, "S"}}));
  dir.SetDate("filelists/010EA005.asf", {2026, 1, 2, 12, 0, 0});
  dir.SetDate("filelists/010EA006.asf", {2026, 1, 2, 12, 0, 0});
  dir.Write("netmail/1.msg", RequestBytes(kJoe, {1, 100, 5}, kServer, "list", {"LISTNODES"}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 2);
  ExpectMessage(dir, "netmail/2.msg",
                ExpectedReply(kJoe, {1, 100, 5}, 0x0180,
                              CrLf({">>> Nodes with file lists at this location:",
                                    "1:234/5" + std::string(9, ' ') + forty + " 26/01/02  AKAs: 0",
                                    "1:234/6" + std::string(9, ' ') + std::string(40, 'L') + "26/01/02  AKAs: 0", ""})));
}

TEST(Examiner, RepliesWrittenInARunAreNotServedInIt) {
  TempDir dir;
  BuildExaminerStation(dir);
  // A request from the server's own address under the server's name: its
  // reply is addressed to the server too, but lies above the run's range.
  dir.Write("netmail/1.msg", RequestBytes(JoinFields("Zanderlox", ""), kServer, kServer, "loop", {"HELP"}));
  ProgramRun r = RunProgram(dir);
  EXPECT_EQ(r.Code, 2);
  // Had the reply been served as well, there would be a 3.msg and 2.msg would be gone.
  EXPECT_EQ(dir.List("netmail"), Lines{"2.msg"});
  ExpectMessage(dir, "netmail/2.msg", ExpectedReply(JoinFields("Zanderlox", ""), kServer, 0x0180, kHelpBlock));
}

}  // namespace
}  // namespace zlx::test::exam
