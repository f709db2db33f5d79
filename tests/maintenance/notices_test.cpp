// The three notices to member sysops: their words, addressing and log lines.
#include "maintenance/notices.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// The lines a notice must hold after its two control lines; only the paragraph differs between the
// three notices. The closing NUL is added as a single character, since a "\0" at the end of the
// literal would be dropped when the string is built from a char pointer.
std::vector<std::string> NoticeBody(const std::string& paragraph) {
  return {"Please note the following:",
          "",
          paragraph,
          "",
          "Your cooperation is appreciated.",
          "",
          "This message was automatically created by Zanderlox.",
          "--- Zanderlox V1.10  ",
          std::string(" * Origin: Test Archive Server (1:396/1)") + '\0'};
}

// Each case gets a fresh station, so the message number, the stored message and the one log line
// belong to that notice alone.
TEST(Notices, WordsSubjectsAndLogLines) {
  struct Case {
    const char* subject;
    // Lambdas without captures convert to this pointer type, which lets one table hold calls with
    // different parameters: NotifyMissingList takes the address as text, the other two take a
    // NodeAddress. Run is qualified because testing::Test has a member of that name, which would
    // be found first inside a test body.
    void (*send)(zlx::Run&);
    std::string paragraph;
    const char* log;
  } cases[] = {
      {"Missing File List.", [](zlx::Run& r) { NotifyMissingList(r, "1:105/42"); },
       "Although your system is registered at this server, we do not have a file list here for "
       "your node.  Please prepare a file list using ZanList and send it to the server at the "
       "address below.  Ensure that you place the file list in a file requestable directory so "
       "that the server can automatically request your file list in the future.",
       "Notified 1:105/42 of missing file list."},
      {"Unregistered System.", [](zlx::Run& r) { NotifyUnregistered(r, NodeAddress{1, 105, 42, 0}); },
       "Although your system is not registered at this server, we do have a file list here for "
       "your node.  Please register your system with this server by issuing the 'REGISTER' "
       "command in a netmail message to Zanderlox at this address.  Issue the 'HELP' command for "
       "more information.",
       "Notified 1:105/42 of not being registered."},
      {"Out of date file list.", [](zlx::Run& r) { NotifyOldList(r, NodeAddress{1, 105, 42, 0}, "930115"); },
       "Your file list is over 40 days old.  It is dated 93/01/15.  Please ensure that you run "
       "ZanList at least once a month, and that the file created by it is placed in a "
       "file-requestable directory.  Updated lists can be sent to the server at any time.  You don't "
       "have to wait for it to be requested at the beginning of each month.",
       "Notified 1:105/42 of old file list."},
  };
  for (const Case& c : cases) {
    Station s("LOG\r\n");
    // A message takes the number after the counter, so 9 here must give 10.msg.
    s.run().counter = 9;
    s.run().log.Open(s.run().disk, "zandrlox.log");
    c.send(s.run());
    // The log is closed before it is read back further down, so the comparison does not depend on
    // what is still held in an open file.
    s.run().log.Close();
    // Stops the test if the notice went under another name, since the checks below all read
    // 10.msg.
    ASSERT_EQ(s.Messages(), std::vector<std::string>{"10.msg"}) << c.subject;
    test::StoredMessage m = s.Message("10.msg");
    EXPECT_EQ(m.Subject(), c.subject);
    EXPECT_EQ(m.To(), "Sysop");
    EXPECT_EQ(m.From(), "Zanderlox V1.10");
    EXPECT_EQ(m.Header.DestZone, 1);
    EXPECT_EQ(m.Header.DestNet, 105);
    EXPECT_EQ(m.Header.DestNode, 42);
    EXPECT_EQ(m.Header.Attribute, kAttrKillSent | kAttrLocal);  // NORM ALL
    std::vector<std::string> lines = test::BodyLines(m.Text);
    // Guards the two indexed reads and the begin() + 2 below, which would run past the end of a
    // shorter body.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\x01INTL 1:105/42 1:396/1");
    EXPECT_EQ(lines[1], "\x01PID: ZLOX 1.10");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), NoticeBody(c.paragraph)) << c.subject;
    EXPECT_EQ(s.dir.Read("zandrlox.log"), std::string("15 Mar 27 10:00:00  ") + c.log + "\r\n");
  }
}

// The origin follows the zone of the node written to: with an AKA in zone 2, header, INTL line and
// origin line must all name 2:250/5 and not the main address.
TEST(Notices, OriginIsTheAkaInTheNodesZone) {
  Station s("AKA 2:250/5\r\n");
  s.dir.Write("zandrlox.rte", "HOLD 2:280/100\r\n");
  NotifyUnregistered(s.run(), NodeAddress{2, 280, 100, 0});
  test::StoredMessage m = s.Message("1.msg");
  EXPECT_EQ(m.Header.OrigZone, 2);
  EXPECT_EQ(m.Header.OrigNet, 250);
  EXPECT_EQ(m.Header.OrigNode, 5);
  // The hold bit comes from the HOLD line for 2:280/100 in the route file; the case table above,
  // without such a line, expects the other two bits alone.
  EXPECT_EQ(m.Header.Attribute, kAttrKillSent | kAttrLocal | kAttrHold);
  std::vector<std::string> lines = test::BodyLines(m.Text);
  EXPECT_EQ(lines.front(), "\x01INTL 2:280/100 2:250/5");
  EXPECT_EQ(lines.back(), std::string(" * Origin: Test Archive Server (2:250/5)") + '\0');
}

// This notice gets its address as a string, so zone, net and node in the header show that the text
// was parsed into its three parts.
TEST(Notices, MissingListNoticeIsAddressedFromTheRegistryText) {
  Station s;
  NotifyMissingList(s.run(), "2:280/100");
  test::StoredMessage m = s.Message("1.msg");
  EXPECT_EQ(m.Header.DestZone, 2);
  EXPECT_EQ(m.Header.DestNet, 280);
  EXPECT_EQ(m.Header.DestNode, 100);
  // No AKA in zone 2: the main address speaks.
  EXPECT_EQ(test::BodyLines(m.Text).front(), "\x01INTL 2:280/100 1:396/1");
}

}  // namespace
}  // namespace zlx
