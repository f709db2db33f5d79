// Outbound file requests: freshness of the list on hand, flow and request
// files for a Unix mailer, zone directories, the "File Request." message and
// the file-request netmail of the other mailer kind.
#include "maintenance/outbound.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/log.h"
#include "core/text.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// Both names are built from hexadecimal numbers. Net 234 is EA and node 5 is 5, so the list name
// is zone 01, net 0EA, node 005, and the outbound name is four digits of net and four of node,
// 00ea and 0005.
const NodeAddress kNode{1, 234, 5, 0};  // list 010EA005.asf, outbound 00ea0005

// A list up to 15 days old counts as fresh and one of 16 days is requested again. The January
// cases make the count cross a year end: 15 days before 5 January 2027 is 21 December 2026, so
// subtracting days within one year would go wrong. A list dated ahead of today is taken as fresh.
TEST(RequestFileList, FreshnessOfTheListOnHand) {
  struct Case {
    const char* what;
    DosDateTime today;
    int listAgeDays;  // -1: no list on hand
    bool requested;
  } cases[] = {
      {"no list", {2027, 3, 15, 10, 0, 0}, -1, true},
      {"today", {2027, 3, 15, 10, 0, 0}, 0, false},
      {"15 days", {2027, 3, 15, 10, 0, 0}, 15, false},
      {"16 days", {2027, 3, 15, 10, 0, 0}, 16, true},
      {"15 days over the new year", {2027, 1, 5, 10, 0, 0}, 15, false},
      {"16 days over the new year", {2027, 1, 5, 10, 0, 0}, 16, true},
      {"15 days over the century", {2000, 1, 10, 10, 0, 0}, 15, false},
      {"16 days over the century", {2000, 1, 10, 10, 0, 0}, 16, true},
      {"dated in the future", {2027, 3, 15, 10, 0, 0}, -30, false},
      {"a year old", {2027, 3, 15, 10, 0, 0}, 365, true},
  };
  for (const Case& c : cases) {
    Station s("", c.today);
    // A negative age puts the date in the future: -30 on 15 March 2027 gives 14 April. The value
    // -1 is taken as the mark for no list, so a list dated one day ahead cannot be written as a
    // case.
    if (c.listAgeDays != -1) s.WriteDated("filelists/010EA005.asf", AddDays(c.today, -c.listAgeDays));
    RequestFileList(s.run(), kNode, kNode);
    EXPECT_EQ(s.dir.Exists("outbound/00ea0005.req"), c.requested) << c.what;
    EXPECT_EQ(s.Messages().size(), c.requested ? 1u : 0u) << c.what;
    // The counter moves only with a message; a fresh list must not use up a message number.
    EXPECT_EQ(s.run().counter, c.requested ? 1 : 0) << c.what;
  }
}

TEST(RequestFileList, FlowAndRequestFilesInLowerCase) {
  Station s("LOG\r\n");
  s.run().log.Open(s.run().disk, "zandrlox.log");
  RequestFileList(s.run(), kNode, kNode);
  s.run().log.Close();
  EXPECT_EQ(s.dir.List("outbound"), (std::vector<std::string>{"00ea0005.flo", "00ea0005.req"}));
  // The flow file is created but stays empty, because the name of the wanted list goes into the
  // request file.
  EXPECT_EQ(s.dir.Read("outbound/00ea0005.flo"), "");
  EXPECT_EQ(s.dir.Read("outbound/00ea0005.req"), "010EA005.asf\r\n");
  EXPECT_EQ(s.dir.Read("zandrlox.log"), "15 Mar 27 10:00:00  Requested 010EA005.asf from 1:234/5\r\n");
}

TEST(RequestFileList, FileRequestMessage) {
  Station s;
  s.run().counter = 41;
  // The first address is the node whose list is wanted, the second the node that is asked for it.
  // They differ here so that a mix-up of the two shows in the header, the body or the file names.
  RequestFileList(s.run(), NodeAddress{1, 105, 42, 0}, NodeAddress{1, 105, 0, 0});
  ASSERT_EQ(s.Messages(), std::vector<std::string>{"42.msg"});
  test::StoredMessage m = s.Message("42.msg");
  EXPECT_EQ(m.From(), "Zanderlox V1.10");
  EXPECT_EQ(m.To(), "Sysop");
  EXPECT_EQ(m.Subject(), "File Request.");
  EXPECT_EQ(m.Header.Date, DateField({2027, 3, 15, 10, 0, 0}));
  EXPECT_EQ(m.Header.DestZone, 1);
  EXPECT_EQ(m.Header.DestNet, 105);
  // The message goes to the node asked, 1:105/0, while its text names 1:105/42 as the owner of the
  // list.
  EXPECT_EQ(m.Header.DestNode, 0);
  EXPECT_EQ(m.Header.OrigZone, 1);
  EXPECT_EQ(m.Header.OrigNet, 396);
  EXPECT_EQ(m.Header.OrigNode, 1);
  EXPECT_EQ(m.Header.DestPoint, 0);
  EXPECT_EQ(m.Header.OrigPoint, 0);
  EXPECT_EQ(m.Header.Cost, 0);
  EXPECT_EQ(m.Header.TimesRead, 0);
  EXPECT_EQ(m.Header.Attribute, kAttrKillSent | kAttrLocal);
  EXPECT_EQ(test::BodyLines(m.Text),
            (std::vector<std::string>{
                "\x01INTL 1:105/0 1:396/1",
                "\x01PID: ZLOX 1.10",
                "This is a request for the ZanList file list of 1:105/42.",
                "Ensure that it is available for file request.",
                "",
                "If this file request fails, you can send the file directly to the server's address.",
                "",
                "--- Zanderlox V1.10  ",
                std::string(" * Origin: Test Archive Server (1:396/1)") + '\0',
            }));
  // The request goes to the forwarding node's outbound name, for the
  // registered node's list.
  EXPECT_EQ(s.dir.Read("outbound/00690000.req"), "0106902A.asf\r\n");
  // No temporary file may remain beside the finished message.
  EXPECT_FALSE(s.dir.Exists("netmail/42.tmp"));
}

TEST(RequestFileList, OriginInTheZoneOfTheNodeAsked) {
  // Two AKAs share zone 2, so the order of the list decides which one speaks.
  Station s("AKA 2:250/5\r\nAKA 2:250/6\r\n");
  RequestFileList(s.run(), NodeAddress{2, 280, 100, 0}, NodeAddress{2, 280, 100, 0});
  test::StoredMessage m = s.Message("1.msg");
  EXPECT_EQ(m.Header.OrigZone, 2);
  EXPECT_EQ(m.Header.OrigNet, 250);
  EXPECT_EQ(m.Header.OrigNode, 6);  // the AKA line read last is first in the list
  std::vector<std::string> lines = test::BodyLines(m.Text);
  EXPECT_EQ(lines.front(), "\x01INTL 2:280/100 2:250/6");
  EXPECT_EQ(lines.back(), std::string(" * Origin: Test Archive Server (2:250/6)") + '\0');
}

// Zone 1 uses the plain outbound directory here, other zones add their number as three hex digits:
// 10 gives .00a and 595 gives .253. The limits of the list name bind the wanted node alone; the
// node asked needs just four hex digits for net and node, so 9600 becomes 2580 and 32767 becomes
// 7fff.
TEST(RequestFileList, ZoneOutboundDirectories) {
  const NodeAddress kListed{1, 105, 42, 0};
  struct Case {
    NodeAddress wanted, from;
    const char* requestFile;
  } cases[] = {
      {{1, 234, 5, 0}, {1, 234, 5, 0}, "outbound/00ea0005.req"},
      {{2, 280, 100, 0}, {2, 280, 100, 0}, "outbound.002/01180064.req"},
      {{10, 1, 1, 0}, {10, 1, 1, 0}, "outbound.00a/00010001.req"},
      {{255, 16, 171, 0}, {255, 16, 171, 0}, "outbound.0ff/001000ab.req"},
      {{1, 9555, 9555, 0}, {1, 9555, 9555, 0}, "outbound/25532553.req"},
      {{595, 4095, 1, 0}, {595, 4095, 1, 0}, "outbound.253/0fff0001.req"},
      // A list fetched through a node past 9555: each such node still has a
      // name of its own (two sharing one would share one request file).
      {kListed, {1, 105, 9600, 0}, "outbound/00692580.req"},
      {kListed, {1, 105, 9700, 0}, "outbound/006925e4.req"},
      {kListed, {4095, 32767, 32767, 0}, "outbound.fff/7fff7fff.req"},
  };
  for (const Case& c : cases) {
    Station s;
    RequestFileList(s.run(), c.wanted, c.from);
    EXPECT_TRUE(s.dir.Exists(c.requestFile)) << c.requestFile;
    // Swaps the last three characters, req for flo, since both files share directory and base
    // name.
    std::string flow = std::string(c.requestFile).replace(std::string(c.requestFile).size() - 3, 3, "flo");
    EXPECT_TRUE(s.dir.Exists(flow)) << flow;
    // The content follows the wanted node even where the file name follows another one.
    EXPECT_EQ(s.dir.Read(c.requestFile), MakeListName(c.wanted) + ".asf\r\n");
  }
}

TEST(RequestFileList, CreatesAMissingOutboundDirectory) {
  Station s;
  // std::filesystem::remove deletes a directory only when it is empty, which the station's
  // outbound is at this point.
  std::filesystem::remove(s.dir / "outbound");
  RequestFileList(s.run(), kNode, kNode);
  EXPECT_EQ(s.dir.Read("outbound/00ea0005.req"), "010EA005.asf\r\n");
}

TEST(RequestFileList, OutboundPathSettings) {
  {
    Station s;
    // The closing backslash has to go before the zone is added; otherwise the suffix would end up
    // as a name inside the directory instead of part of outbound.002.
    s.run().config.OutboundPath = "outbound\\";
    RequestFileList(s.run(), NodeAddress{2, 280, 100, 0}, NodeAddress{2, 280, 100, 0});
    EXPECT_EQ(s.dir.Read("outbound.002/01180064.req"), "02118064.asf\r\n");
  }
  {
    // Without an outbound directory the sysop is told, and the node still
    // gets its message.
    Station s;
    // An empty path must not be joined with a file name, or the request file would land in the
    // station's own directory, which the Exists check below rules out.
    s.run().config.OutboundPath.clear();
    RequestFileList(s.run(), kNode, kNode);
    EXPECT_TRUE(s.dir.List("outbound").empty());
    EXPECT_FALSE(s.dir.Exists("00ea0005.req"));
    EXPECT_EQ(s.Console(), std::vector<std::string>{
                               "Outbound path undefined - no request file for 010EA005.asf from 1:234/5."});
    EXPECT_EQ(s.Messages(), std::vector<std::string>{"1.msg"});
  }
}

// The second call appends its list name to the request file of the first, in the order of the
// calls, and leaves the flow file alone. The messages are not merged: each request has its own
// number.
TEST(RequestFileList, TwoRequestsToOneNodeShareItsFiles) {
  Station s;
  const NodeAddress hub{1, 105, 0, 0};
  RequestFileList(s.run(), NodeAddress{1, 105, 42, 0}, hub);
  RequestFileList(s.run(), NodeAddress{1, 105, 43, 0}, hub);
  EXPECT_EQ(s.dir.List("outbound"), (std::vector<std::string>{"00690000.flo", "00690000.req"}));
  EXPECT_EQ(s.dir.Read("outbound/00690000.flo"), "");
  EXPECT_EQ(s.dir.Read("outbound/00690000.req"), "0106902A.asf\r\n0106902B.asf\r\n");
  EXPECT_EQ(s.Messages(), (std::vector<std::string>{"1.msg", "2.msg"}));
}

// On a file system that tells case apart, writing the lower-case names would leave two pairs of
// files for one node. The files found are therefore used under the names they have: the flow file
// keeps its bytes and the request file gains a line.
TEST(RequestFileList, ReusesOutboundFilesInAnotherCase) {
  Station s;
  s.dir.Write("outbound/00EA0005.FLO", "^c:\\files\\out.zip\r\n");
  s.dir.Write("outbound/00EA0005.REQ", "FILES\r\n");
  RequestFileList(s.run(), kNode, kNode);
  EXPECT_EQ(s.dir.List("outbound"), (std::vector<std::string>{"00EA0005.FLO", "00EA0005.REQ"}));
  EXPECT_EQ(s.dir.Read("outbound/00EA0005.FLO"), "^c:\\files\\out.zip\r\n");
  EXPECT_EQ(s.dir.Read("outbound/00EA0005.REQ"), "FILES\r\n010EA005.asf\r\n");
}

// A line end is put in first only when the file has bytes and the last one is neither CR nor LF.
// Thus "FILES" gets CR LF before the new name, while "FILES\r" is taken as closed and gets no
// extra LF. Without this the two names would run together as FILES010EA005.asf.
TEST(RequestFileList, NeverGluesOntoAnOpenLastLine) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"FILES", "FILES\r\n010EA005.asf\r\n"},
      {"FILES\n", "FILES\n010EA005.asf\r\n"},
      {"FILES\r", "FILES\r010EA005.asf\r\n"},
      {"", "010EA005.asf\r\n"},
  };
  for (const Case& c : cases) {
    Station s;
    s.dir.Write("outbound/00ea0005.req", c.before);
    RequestFileList(s.run(), kNode, kNode);
    EXPECT_EQ(s.dir.Read("outbound/00ea0005.req"), c.after) << '"' << c.before << '"';
  }
}

// For this mailer kind the message itself is the request: the subject carries the file name and
// the file-request bit is set, so neither a flow nor a request file is made.
TEST(RequestFileList, FileRequestNetmailLeavesTheOutboundAlone) {
  Station s("MAILER FRONTDOOR\r\n");
  RequestFileList(s.run(), kNode, kNode);
  EXPECT_TRUE(s.dir.List("outbound").empty());
  test::StoredMessage m = s.Message("1.msg");
  EXPECT_EQ(m.Subject(), "010EA005.asf");
  EXPECT_EQ(m.Header.Attribute, kAttrKillSent | kAttrLocal | kAttrFileRequest);
  // BodyText starts at the first line of text, whereas BodyLines in the tests above starts with
  // the INTL and PID control lines.
  EXPECT_EQ(test::BodyText(m).front(), "This is a request for the ZanList file list of 1:234/5.");
}

// The bits come from three sources: NOKILLSEND drops the kill-sent bit, MAILER FRONTDOOR adds the
// file-request bit, and the route file decides on hold. HOLD and REQHOLD apply to a request;
// MAILHOLD and NOTIFYMAILHOLD do not. The address 234/5 without a zone matches 1:234/5 as well.
TEST(WriteFileRequestMessage, AttributeBits) {
  struct Case {
    const char* config;
    const char* route;
    uint16_t attribute;
  } cases[] = {
      {"", "NORM ALL", kAttrKillSent | kAttrLocal},
      {"NOKILLSEND\r\n", "NORM ALL", kAttrLocal},
      {"NOKILLSEND\r\n", "HOLD 1:234/5\r\nNORM ALL", kAttrLocal | kAttrHold},
      {"NOKILLSEND\r\n", "REQHOLD 234/5", kAttrLocal | kAttrHold},
      {"NOKILLSEND\r\n", "MAILHOLD 1:234/5", kAttrLocal},
      {"NOKILLSEND\r\n", "NOTIFYMAILHOLD 1:234/5", kAttrLocal},
      {"NOKILLSEND\r\n", "", kAttrLocal},
      {"", "REQHOLD ALL", kAttrKillSent | kAttrLocal | kAttrHold},
      {"NOKILLSEND\r\nMAILER FRONTDOOR\r\n", "", kAttrLocal | kAttrFileRequest},
      {"MAILER FRONTDOOR\r\n", "HOLD ALL", kAttrKillSent | kAttrLocal | kAttrFileRequest | kAttrHold},
  };
  for (const Case& c : cases) {
    Station s(c.config);
    s.dir.Write("zandrlox.rte", c.route);
    // Called directly with message number 7, which gives 7.msg without going through the counter.
    WriteFileRequestMessage(s.run(), NodeAddress{1, 105, 42, 0}, kNode, 7);
    EXPECT_EQ(s.Message("7.msg").Header.Attribute, c.attribute) << c.config << " " << c.route;
  }
}

// A negative part in either address ends the request with one console line. Printed as unsigned
// hex, -1 would become ffffffff and give a name that belongs to no node.
TEST(RequestFileList, NeverFormsNamesFromNegativeParts) {
  struct Case {
    NodeAddress a, b;
  } cases[] = {
      {{1, -5, 3, 0}, {1, 105, 0, 0}},
      {{1, 105, 42, 0}, {1, 105, -1, 0}},
      {{-2, 105, 42, 0}, {-2, 105, 42, 0}},
  };
  for (const Case& c : cases) {
    Station s;
    RequestFileList(s.run(), c.a, c.b);
    EXPECT_TRUE(s.dir.List("outbound").empty()) << AddressText(c.b);
    // Lists the whole station directory, because a wrongly formed zone directory would appear
    // beside outbound and not inside it.
    EXPECT_EQ(s.dir.List("."), (std::vector<std::string>{"backup", "filelists", "netfiles", "netmail",
                                                         "outbound", "zandrhlp.txt", "zandrlox.cfg",
                                                         "zandrlox.reg", "zandrlox.rte", "zandrreg.txt"}));
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_EQ(s.run().counter, 0);
    ASSERT_EQ(s.Console().size(), 1u);
    EXPECT_NE(s.Console()[0].find("bad address"), std::string::npos) << s.Console()[0];
  }
}

// A node whose list name cannot be formed, or whose zone has no outbound
// directory name, gets nothing: no flow or request file, no message.
TEST(RequestFileList, NothingForANodeWithoutAListOrOutboundName) {
  // Each case lies one step past a limit. Net and node go up to 9555 and the zone up to 595 for a
  // list name, and zone 4096 is 1000 in hex, one digit more than the three of the directory
  // suffix.
  struct Case {
    NodeAddress a, b;
    const char* says;
  } cases[] = {
      {{1, 105, 9556, 0}, {1, 105, 9556, 0}, "no list name can be formed"},
      {{1, 9556, 1, 0}, {1, 105, 0, 0}, "no list name can be formed"},
      {{596, 1, 1, 0}, {596, 1, 1, 0}, "no list name can be formed"},
      {{1, 105, 42, 0}, {4096, 105, 0, 0}, "zone 4096 has no outbound directory name"},
  };
  for (const Case& c : cases) {
    Station s;
    EXPECT_EQ(RequestFileList(s.run(), c.a, c.b), RequestOutcome::Refused) << AddressText(c.a);
    EXPECT_TRUE(s.dir.List("outbound").empty()) << AddressText(c.a);
    // Looks for a directory with a blank suffix, which would mean that the zone name was used
    // although it could not be formed.
    EXPECT_FALSE(s.dir.Exists("outbound.   ")) << AddressText(c.a);
    EXPECT_TRUE(s.Messages().empty()) << AddressText(c.a);
    ASSERT_EQ(s.Console().size(), 1u) << AddressText(c.a);
    EXPECT_NE(s.Console()[0].find(c.says), std::string::npos) << s.Console()[0];
  }
}

TEST(RequestFileList, FailedRequestFileEndsTheRun) {
  Station s;
  test::FaultyDisk faulty(s.test->disk);
  faulty.FailOn(test::FaultyDisk::kOpenWrite, "00ea0005.req", Code(DosCode::DiskFull));
  // A second run is built on the faulty disk, since the station's own run does not use it; clock,
  // console and settings are shared so that the disk is the only difference.
  zlx::Run run(faulty, s.test->clock, s.test->console);
  run.config = s.run().config;
  try {
    RequestFileList(run, kNode, kNode);
    ADD_FAILURE() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::DiskFull));
  }
  // The request file is written before the message, so its failure must leave no message that
  // announces a request which is not there.
  EXPECT_TRUE(s.Messages().empty());
}

// The mailer writes the node's flow file in the moment after the server
// found none: the server must not empty it, or the files it lists are
// never sent.
class MailerWritesTheFlowFile : public test::FaultyDisk {
 public:
  // Keeps a reference to the directory, so the directory has to outlive this disk.
  MailerWritesTheFlowFile(RealDisk& real, const test::TempDir& dir) : FaultyDisk(real), dir_(dir) {}
  // Plays the other program in the gap between the look and the write. A nonzero code means the
  // file was not found; the flow file is then written behind the caller's back.
  int Probe(const std::string& path) override {
    int code = FaultyDisk::Probe(path);
    // Acts on the first failed look at a flow file only; a later write would restore the bytes and
    // hide that they had been lost.
    if (code != 0 && !written_ && path.find(".flo") != std::string::npos) {
      dir_.Write("outbound/00ea0005.flo", "^/srv/files/newlist.zip\r\n");
      written_ = true;
    }
    // Returns the code from before the write, so the caller goes on believing that no flow file
    // exists.
    return code;
  }

 private:
  const test::TempDir& dir_;
  bool written_ = false;
};

TEST(RequestFileList, AFlowFileWrittenMeanwhileIsKept) {
  Station s;
  MailerWritesTheFlowFile disk(s.test->disk, s.dir);
  zlx::Run run(disk, s.test->clock, s.test->console);
  run.config = s.run().config;
  RequestFileList(run, kNode, kNode);
  // Creating the flow file in a way that cuts an existing one to nothing would fail here. The
  // request file is still written as usual.
  EXPECT_EQ(s.dir.Read("outbound/00ea0005.flo"), "^/srv/files/newlist.zip\r\n");
  EXPECT_EQ(s.dir.Read("outbound/00ea0005.req"), "010EA005.asf\r\n");
}

}  // namespace
}  // namespace zlx
