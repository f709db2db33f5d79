// The configuration file: every keyword with its accepted and refused forms,
// the line syntax (comments, blanks, line ends) and the check of required settings.
#include "core/config.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;
using test::TestRun;

// Holds what one reading leaves behind, by value, so that a test can look at it after the
// directory and the TestRun it came from are gone.
struct Read {
  ServerConfig config;
  ZoneList zones;
  // The console output as separate lines. Tests compare the whole list, so an unexpected message
  // fails them just as a missing one does.
  std::vector<std::string> lines;
};

// Reads cfg as zandrlox.cfg in a directory that holds the directories
// netmail, files and logs and the file motd.txt.
Read ReadConfig(const std::string& cfg) {
  // Declared before t and so destroyed after it: t works in this directory for as long as it
  // exists.
  TempDir dir;
  // The path keywords are accepted or refused by what exists here. The names are lower case on
  // purpose: the cases "NETMAIL NETMAIL" and "LOGS\server.log" must still find them, while the
  // setting keeps the spelling of the line. "nothere" and "nodir" must never be added, as their
  // refusals depend on their absence.
  for (const char* d : {"netmail", "files", "logs"}) dir.MakeDir(d);
  // Serves twice: as the file that MOTD finds, and as an existing name that NETFILES must refuse
  // because it is no directory.
  dir.Write("motd.txt", "Welcome\r\n");
  // The text goes in as the case gives it, line ends included. The name is the default
  // ConfigFileName, so the reader finds it without being told.
  dir.Write("zandrlox.cfg", cfg);
  TestRun t(dir.Path());
  ReadConfigFile(t.disk, t.console, t.run.config, t.run.zones);
  return Read{t.run.config, t.run.zones, t.Lines()};
}

using Check = std::function<void(const ServerConfig&, const ZoneList&)>;

// One row of the keyword table: a whole file, the exact messages it causes and a look at the
// settings it leaves.
struct Case {
  std::string cfg;
  // Messages in the order shown. An empty list is a demand too: the reader must stay silent on
  // that file.
  std::vector<std::string> console;
  // Run after the console comparison. The rows pass generic lambdas and name only the parameter
  // they look at.
  Check check;
};

// The system address before any NODE line is accepted. Only the zone is -1; this is not the
// -1:-1/-1 that ClearAddress gives, so the two do not compare equal. Zone 0 cannot be the mark,
// since 0:0/0 counts as a defined address.
const NodeAddress kUndefined{-1, 0, 0, 0};

// Each row is read into newly made defaults, so rows do not affect each other. That is why a
// refusal is tried in two ways: alone it must leave the default (MAXREPLY -1 leaves 50), and after
// a good line it must leave that line's value (MAXREPLY 9, then 32768, leaves 9).
TEST(ReadConfigFile, KeywordsAndTheirRefusals) {
  const Case cases[] = {
      // NODE
      {"node 1:234/5\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{1, 234, 5, 0})); }},
      {"NODE 1:234/5 ; our address\r\n", {},
       [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{1, 234, 5, 0})); }},
      {"NODE  1:234/5\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{1, 234, 5, 0})); }},
      {"NODE 1:234\r\n",
       {"Bad Address - \"1:234\".", "zandrlox.cfg line 1: \"NODE 1:234\" - it is not of the form zone:net/node."},
       [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, kUndefined); }},
      {"NODE\r\n", {"Bad Address - \"\".", "zandrlox.cfg line 1: \"NODE\" - it is not of the form zone:net/node."}, [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, kUndefined); }},
      {"NODE 1:2/3\r\nNODE 2:3\r\n",
       {"Bad Address - \"2:3\".", "zandrlox.cfg line 2: \"NODE 2:3\" - it is not of the form zone:net/node."},
       [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{1, 2, 3, 0})); }},
      {"NODE 1:2/3\r\nNODE 2:3/4.5\r\n", {},
       [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{2, 3, 4, 5})); }},
      // The directory keywords take word 2 only and need an existing directory.
      {"NETFILES files\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.NetfilesPath, "files"); }},
      {"NETFILES nothere\r\n", {"Bad path - \"nothere\"."}, [](auto& c, auto&) { EXPECT_EQ(c.NetfilesPath, ""); }},
      {"NETFILES files\r\nNETFILES motd.txt\r\n", {"Bad path - \"motd.txt\"."},
       [](auto& c, auto&) { EXPECT_EQ(c.NetfilesPath, "files"); }},
      {"FILELISTS files\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.FileListPath, "files"); }},
      {"FILELISTS nothere\r\n", {"Bad path - \"nothere\"."}, [](auto& c, auto&) { EXPECT_EQ(c.FileListPath, ""); }},
      {"NETMAIL netmail extra words\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.NetmailPath, "netmail"); }},
      {"NETMAIL net mail\r\n", {"Bad path - \"net\"."}, [](auto& c, auto&) { EXPECT_EQ(c.NetmailPath, ""); }},
      {"NETMAIL NETMAIL\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.NetmailPath, "NETMAIL"); }},
      {"OUTPATH files\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.OutboundPath, "files"); }},
      {"OUTPATH nothere\r\n", {"Bad path - \"nothere\"."}, [](auto& c, auto&) { EXPECT_EQ(c.OutboundPath, ""); }},
      {"BACKUPDIR files\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.BackupPath, "files"); }},
      {"BACKUPDIR nothere\r\n", {"Bad path -\"nothere\"."}, [](auto& c, auto&) { EXPECT_EQ(c.BackupPath, ""); }},
      // Whole-line keywords stand alone, with no leading blank.
      {"BACKUP\r\n", {}, [](auto& c, auto&) { EXPECT_TRUE(c.BackupEnabled); }},
      {" BACKUP\r\n", {"Unknown keyword - \" BACKUP\"."}, [](auto& c, auto&) { EXPECT_FALSE(c.BackupEnabled); }},
      {"Log\r\n", {}, [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled); }},
      {"LOG ; keep a log\r\n", {}, [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled); }},
      {" LOG\r\n", {"Unknown keyword - \" LOG\"."}, [](auto& c, auto&) { EXPECT_FALSE(c.LogEnabled); }},
      {"LOG now\r\n", {"Unknown keyword - \"LOG now\"."}, [](auto& c, auto&) { EXPECT_FALSE(c.LogEnabled); }},
      {"noforcephone\r\n", {}, [](auto& c, auto&) { EXPECT_FALSE(c.ForcePhone); }},
      {"NOFORCEPHONE please\r\n", {"Unknown keyword - \"NOFORCEPHONE please\"."},
       [](auto& c, auto&) { EXPECT_TRUE(c.ForcePhone); }},
      {"NOKILLSEND\r\n", {}, [](auto& c, auto&) { EXPECT_FALSE(c.KillSent); }},
      {" NOKILLSEND\r\n", {"Unknown keyword - \" NOKILLSEND\"."}, [](auto& c, auto&) { EXPECT_TRUE(c.KillSent); }},
      {"NOFLUSH\r\n", {}, [](auto& c, auto&) { EXPECT_FALSE(c.Flush); }},
      {"NOFLUSH ; a RAM disk\r\n", {}, [](auto& c, auto&) { EXPECT_FALSE(c.Flush); }},
      {"NOFLUSH now\r\n", {"Unknown keyword - \"NOFLUSH now\"."}, [](auto& c, auto&) { EXPECT_TRUE(c.Flush); }},
      // LOGFILENAME: a bare name, or one whose directory part exists.
      {"LOGFILENAME server.log\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "server.log"); }},
      {"LOGFILENAME logs\\server.log\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "logs\\server.log"); }},
      {"LOGFILENAME LOGS\\server.log\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "LOGS\\server.log"); }},
      {"LOGFILENAME logs/server.log\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "logs/server.log"); }},
      {"LOGFILENAME nodir\\server.log\r\n", {"Bad path - nodir\\server.log."},
       [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "zandrlox.log"); }},
      {"LOGFILENAME \\SERVER.LOG\r\n", {"Bad path - \\SERVER.LOG."},
       [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "zandrlox.log"); }},
      {"LOGFILENAME logs\\\r\n", {"Bad path - logs\\."},
       [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "zandrlox.log"); }},
      {"LOGFILENAME\r\n", {"Bad path - ."}, [](auto& c, auto&) { EXPECT_EQ(c.LogFileName, "zandrlox.log"); }},
      // AKA lines: newest first.
      {"AKA 2:250/5\r\nAKA 3:250/5.1\r\n", {},
       [](auto& c, auto&) {
         // The second line's address stands first. The order matters because AddressInZone returns
         // the first AKA of a zone: with two AKAs in one zone, the one from the later line would
         // be found.
         EXPECT_EQ(c.AkaList, (std::vector<NodeAddress>{{3, 250, 5, 1}, {2, 250, 5, 0}}));
       }},
      {"AKA 250/5\r\n",
       {"Bad AKA Address - \"250/5\".", "zandrlox.cfg line 1: \"AKA 250/5\" - it is not of the form zone:net/node."}, [](auto& c, auto&) { EXPECT_TRUE(c.AkaList.empty()); }},
      // ALIAS: upper-cased, newest first, an empty one too.
      {"ALIAS FileFinder\r\nalias\r\nALIAS Seeker extra\r\n", {},
       [](auto& c, auto&) { EXPECT_EQ(c.AliasList, (std::vector<std::string>{"SEEKER", "", "FILEFINDER"})); }},
      // MOTD
      {"MOTD motd.txt\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.MotdFileName, "motd.txt"); }},
      {"MOTD none.txt\r\n", {"MOTD file none.txt not found."}, [](auto& c, auto&) { EXPECT_EQ(c.MotdFileName, ""); }},
      // ORIGIN: the rest of the line, runs of blanks made one.
      {"ORIGIN My   Fine  BBS\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.OriginLine, "My Fine BBS"); }},
      {" ORIGIN My BBS\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.OriginLine, "ORIGIN My BBS"); }},
      {"ORIGIN\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.OriginLine, ""); }},
      // MAILER
      {"MAILER frontdoor\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.Mailer, MailerKind::FrontDoor); }},
      {"MAILER FRONTDOOR\r\nMAILER Binkley\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.Mailer, MailerKind::Binkley); }},
      {"MAILER FRONTDOOR\r\nMAILER x\r\n", {"Unknown Mailer - \"x\"."},
       [](auto& c, auto&) { EXPECT_EQ(c.Mailer, MailerKind::FrontDoor); }},
      // PHONEFORMAT
      {"PHONEFORMAT ##-####\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.PhoneFormat, "##-####"); }},
      {"PHONEFORMAT (###)###-####\r\n", {"Bad phone format - \"(###)###-####\"."},
       [](auto& c, auto&) { EXPECT_EQ(c.PhoneFormat, "###-###-####"); }},
      {"PHONEFORMAT\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.PhoneFormat, ""); }},
      // MAXREPLY: a count of messages, 0 for no limit; a refused value keeps the last good one.
      {"maxreply 7\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 7); }},
      {"MAXREPLY 0\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 0); }},
      {"MAXREPLY 32767\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 32767); }},
      {"MAXREPLY 9\r\nMAXREPLY 32768\r\n", {"Bad reply limit - \"32768\"."},
       [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 9); }},
      {"MAXREPLY -1\r\n", {"Bad reply limit - \"-1\"."}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 50); }},
      {"MAXREPLY 1O\r\n", {"Bad reply limit - \"1O\"."}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 50); }},
      {"MAXREPLY\r\n", {"Bad reply limit - \"\"."}, [](auto& c, auto&) { EXPECT_EQ(c.MaxReply, 50); }},
      // Unknown lines are shown as they stand after blank reduction.
      {"XYZZY 1\r\n", {"Unknown keyword - \"XYZZY 1\"."}, [](auto&, auto&) {}},
      {"xyzzy   1   ; what\r\n", {"Unknown keyword - \"xyzzy 1\"."}, [](auto&, auto&) {}},
      {"   NODE  1:2/3\r\n", {}, [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, (NodeAddress{1, 2, 3, 0})); }},
      // A tab is no separator; the console shows it as a blank.
      {"NODE\t1:2/3\r\n", {"Unknown keyword - \"NODE 1:2/3\"."},
       [](auto& c, auto&) { EXPECT_EQ(c.SystemAddress, kUndefined); }},
      // Comments, blank lines and lines of blanks are skipped silently.
      {"; a comment\r\n\r\n    \r\n   ; indented comment\r\nLOG\r\n", {},
       [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled); }},
      // Line ends: CR alone, CR LF, and LF alone (Unix-written files).
      {"NODE 1:2/3\rLOG\r", {}, [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled && c.SystemAddress.Zone == 1); }},
      {"NODE 1:2/3\nLOG\n", {}, [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled && c.SystemAddress.Zone == 1); }},
      {"NODE 1:2/3\r\nLOG", {}, [](auto& c, auto&) { EXPECT_TRUE(c.LogEnabled && c.SystemAddress.Zone == 1); }},
      // Ctrl-Z ends the file.
      {"LOG\r\n\x1aNODE 1:2/3\r\n", {}, [](auto& c, auto&) {
         // LOG stands before the Ctrl-Z and must have taken effect, so the mark ends the reading
         // without discarding what came earlier.
         EXPECT_TRUE(c.LogEnabled);
         // The NODE line after the mark is well formed and would set 1:2/3 if it were read. The
         // escape \x1a ends at the N, which is no hexadecimal digit.
         EXPECT_EQ(c.SystemAddress, kUndefined);
       }},
  };
  for (const Case& c : cases) {
    // Adds the file text to a failure's output. Without it, a failure inside a row's lambda would
    // show only the source line of the expectation.
    SCOPED_TRACE(c.cfg);
    Read r = ReadConfig(c.cfg);
    // Compared before the settings are checked, but not fatal: a wrong message still lets the
    // row's own check run and report.
    EXPECT_EQ(r.lines, c.console);
    c.check(r.config, r.zones);
  }
}

// The server's own addresses are read strictly: what the form test let
// through ran the server under another node's address (2:5020/99x as
// 2:5020/0, the hub's). Each refusal names the file, the line and the reason,
// and no run starts with one.
TEST(ReadConfigFile, OwnAddressesReadStrictly) {
  // Hides the Case of the keyword table within this test. Every row here is a refusal with exactly
  // two console lines, so the settings expected afterwards are the same for all and stand in the
  // loop.
  struct Case {
    // One line without its line end, which the loop adds.
    const char* cfg;
    // Quotes the second word alone: "NODE 2:5020/999 extra" shows "2:5020/999" here, and the rest
    // of the line appears only in the detail.
    const char* refusal;
    // Quotes the whole line with its number and reason. The reasons for the address itself are
    // worded as StrictAddressProblem words them. "The line goes on after the address" is
    // different: 2:5020/999 is a good address, and the fault lies in what follows it.
    const char* detail;
  } cases[] = {
      {"NODE 2:5020/99x", "Bad Address - \"2:5020/99x\".",
       "zandrlox.cfg line 2: \"NODE 2:5020/99x\" - its node part holds a character that is no digit."},
      {"NODE 2:5020/70000", "Bad Address - \"2:5020/70000\".",
       "zandrlox.cfg line 2: \"NODE 2:5020/70000\" - its node number is beyond 32767."},
      {"NODE 2:5020/-1", "Bad Address - \"2:5020/-1\".",
       "zandrlox.cfg line 2: \"NODE 2:5020/-1\" - its node number is negative."},
      {"NODE 2:5020/999 extra", "Bad Address - \"2:5020/999\".",
       "zandrlox.cfg line 2: \"NODE 2:5020/999 extra\" - the line goes on after the address."},
      {"AKA 2:50x0/1", "Bad AKA Address - \"2:50x0/1\".",
       "zandrlox.cfg line 2: \"AKA 2:50x0/1\" - its net part holds a character that is no digit."},
      {"AKA 1000:1/1", "Bad AKA Address - \"1000:1/1\".",
       "zandrlox.cfg line 2: \"AKA 1000:1/1\" - it is longer than an address may be (zone 3 digits, net 4, "
       "node and point 5)."},
      {"AKA 2:5020/1.-3", "Bad AKA Address - \"2:5020/1.-3\".",
       "zandrlox.cfg line 2: \"AKA 2:5020/1.-3\" - its point number is negative."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    Read r = ReadConfig(std::string("; the sysop's station\r\n") + c.cfg + "\r\n");
    EXPECT_EQ(r.lines, (std::vector<std::string>{c.refusal, c.detail}));
    // Checked for the AKA rows as well as the NODE rows: a refusal under either keyword must touch
    // neither setting, not even with the parts that could be read.
    EXPECT_EQ(r.config.SystemAddress, kUndefined);
    EXPECT_TRUE(r.config.AkaList.empty());
    // One refused line counts once, though it prints two messages. CheckServerConfig relies on
    // this count to refuse the start, since a refused AKA leaves no other trace in the settings.
    EXPECT_EQ(r.config.RefusedAddressLines, 1);
  }
}

// The file exists but is empty, so even the message about a file that cannot be opened must not
// appear.
TEST(ReadConfigFile, DefaultsWithoutAnyLine) {
  Read r = ReadConfig("");
  EXPECT_TRUE(r.lines.empty());
  const ServerConfig& c = r.config;
  EXPECT_EQ(c.SystemAddress, kUndefined);
  // Because Binkley is the default, the keyword table sets FRONTDOOR before it tries "MAILER
  // Binkley"; otherwise that row would pass even if the line did nothing.
  EXPECT_EQ(c.Mailer, MailerKind::Binkley);
  EXPECT_FALSE(c.LogEnabled);
  EXPECT_FALSE(c.BackupEnabled);
  // This and KillSent start out on, and their keywords (NOFORCEPHONE, NOKILLSEND) turn them off,
  // whereas LOG and BACKUP turn on what starts out off.
  EXPECT_TRUE(c.ForcePhone);
  EXPECT_TRUE(c.KillSent);
  EXPECT_EQ(c.LogFileName, "zandrlox.log");
  EXPECT_EQ(c.PhoneFormat, "###-###-####");
  EXPECT_EQ(c.ConfigFileName, "zandrlox.cfg");
  EXPECT_EQ(c.MaxReply, 50);
}

TEST(ReadConfigFile, LongLineIsCutAndTheNextLineStillRead) {
  Read r = ReadConfig("ORIGIN " + std::string(300, 'x') + "\r\nLOG\r\n");
  // 255 characters of the line are kept. "ORIGIN " takes 7 of them, which leaves 248 of the 300
  // letters; the other 52 are dropped.
  EXPECT_EQ(r.config.OriginLine, std::string(255 - 7, 'x'));
  // Shows that the reader passes over the cut-off rest up to the line end and then reads on
  // normally.
  EXPECT_TRUE(r.config.LogEnabled);
}

// Does not go through ReadConfig, which would create the file whose absence is tested.
TEST(ReadConfigFile, MissingFileKeepsDefaults) {
  TempDir dir;
  TestRun t(dir.Path());
  // Set before the reading, because the reader takes the file's name from the configuration it
  // fills. A name other than the default shows that the message does not hold a fixed text.
  t.run.config.ConfigFileName = "other.cfg";
  ReadConfigFile(t.disk, t.console, t.run.config, t.run.zones);
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{"Could not open other.cfg"}));
  EXPECT_EQ(t.run.config.SystemAddress, kUndefined);
}

// Gives the list as "text=description" strings in list order, so one comparison covers order,
// texts and number of entries.
std::vector<std::string> ZoneOrder(const ZoneList& zones) {
  std::vector<std::string> order;
  for (const ZoneEntry& z : zones) {
    order.push_back(z.ZoneText + "=" + z.Description);
    // A zone that has just been added has no nodes counted yet. EXPECT can be used in a helper
    // that returns a value, where a fatal ASSERT would not compile.
    EXPECT_EQ(z.NodeCount, 0);
  }
  return order;
}

TEST(ReadConfigFile, ZonesInNumberOrderWithTheUnnumberedLast) {
  Read r = ReadConfig(
      "ZONE 3 Three\r\nZONE Other Unnamed\r\nZONE 1 North  America\r\nZONE 0 Zero\r\n"
      "ZONE 2 Europe and Africa\r\nZONE 1 Again\r\nZONE\r\n");
  EXPECT_TRUE(r.lines.empty());
  // "Other", "0" and the empty text all read as 0 and go last, in file order. The two lines for
  // zone 1 both stay, also in file order, so a repeated zone neither replaces nor joins the
  // earlier one. A bare ZONE line still adds an entry with both texts empty, shown as "=".
  EXPECT_EQ(ZoneOrder(r.zones),
            (std::vector<std::string>{"1=North America", "1=Again", "2=Europe and Africa", "3=Three",
                                      "Other=Unnamed", "0=Zero", "="}));
}

TEST(AddZoneEntry, InsertsAtItsPlace) {
  ZoneList zones;
  AddZoneEntry(zones, "2", "Europe");
  AddZoneEntry(zones, "$1", "hex one");  // read like any other number
  AddZoneEntry(zones, "X", "Unknown");
  AddZoneEntry(zones, "32767", "last real");
  AddZoneEntry(zones, "-1", "negative");
  // "-1" goes first as an ordinary number; only 0 counts as unnumbered. "32767", added after "X",
  // lands behind it, so an unnumbered zone ranks no higher than the greatest zone number.
  EXPECT_EQ(ZoneOrder(zones), (std::vector<std::string>{"-1=negative", "$1=hex one", "2=Europe", "X=Unknown",
                                                        "32767=last real"}));
}

// The check does not stop at the first fault: the messages come in a fixed order and name each
// missing setting, so that a sysop can mend them in one go.
TEST(CheckServerConfig, ReportsEveryMissingSetting) {
  struct CheckCase {
    // Changes a default configuration, so a row states only what differs from a server with
    // nothing set.
    std::function<void(ServerConfig&)> set;
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {[](ServerConfig&) {}, false,
       {"System Address undefined.", "System Netfiles Path undefined.", "System Netmail Path undefined.",
        "System Filelists Path undefined."}},
      {[](ServerConfig& c) { c.BackupEnabled = true; }, false,
       {"System Address undefined.", "System Netfiles Path undefined.", "System Netmail Path undefined.",
        "System Filelists Path undefined.", "Message backup directory undefined."}},
      {[](ServerConfig& c) {
         // The least that lets the server start while backup is off. The paths are names only; the
         // check is handed the console and the configuration, but no disk to look them up on.
         c.SystemAddress = {1, 396, 1, 0};
         c.NetfilesPath = "in";
         c.NetmailPath = "mail";
         c.FileListPath = "lists";
       },
       true, {}},
      {[](ServerConfig& c) {
         c.SystemAddress = {0, 0, 0, 0};  // zone 0 is defined
         c.NetfilesPath = "in";
         c.NetmailPath = "mail";
         c.FileListPath = "lists";
         // Turning backup on is what makes its directory a required setting; the row before has
         // none either and passes.
         c.BackupEnabled = true;
       },
       false, {"Message backup directory undefined."}},
      {[](ServerConfig& c) {
         c.SystemAddress = {1, 396, 1, 0};
         c.NetmailPath = "mail";
         c.BackupEnabled = true;
         // With a directory given, backup raises no message, and the two settings left out are
         // still reported in their usual order around the netmail path that is set.
         c.BackupPath = "backup";
       },
       false, {"System Netfiles Path undefined.", "System Filelists Path undefined."}},
      // A refused AKA line leaves every required setting in place, yet the
      // server does not start unsure of an address of its own.
      {[](ServerConfig& c) {
         c.SystemAddress = {1, 396, 1, 0};
         c.NetfilesPath = "in";
         c.NetmailPath = "mail";
         c.FileListPath = "lists";
         // A single refused line is enough. The count does not tell which keyword was refused, so
         // the message names both.
         c.RefusedAddressLines = 1;
       },
       false, {"Bad NODE or AKA line in zandrlox.cfg: the server does not start."}},
  };
  for (const CheckCase& c : cases) {
    ServerConfig config;
    c.set(config);
    std::ostringstream console;
    EXPECT_EQ(CheckServerConfig(console, config), c.ok);
    std::string expected;
    // The stream is compared as raw text, so the CR LF after each message is tested as well.
    for (const std::string& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(console.str(), expected);
  }
}

}  // namespace
}  // namespace zlx
