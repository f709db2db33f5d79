// The netmail scan and the choice of the messages addressed to the server.
#include "netmail/scan.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::NetmailStation;
using test::TempDir;
using test::TestMessage;

// Builds a scratch netmail directory and scans it. Each file holds the single byte "x", so the
// numbers expected below can come from the names alone, not from readable messages. Entries in
// dirs become directories with message-like names.
NumberRange Scan(const std::vector<std::string>& names, const std::vector<std::string>& dirs = {}) {
  TempDir dir;
  dir.MakeDir("netmail");
  for (const std::string& name : names) dir.Write("netmail/" + name, "x");
  for (const std::string& d : dirs) dir.MakeDir("netmail/" + d);
  RealDisk disk(dir.Path());
  return ScanNetmail(disk, "netmail");
}

TEST(ScanNetmail, LowestAndHighestMessageNumbers) {
  struct Case {
    std::vector<std::string> names;
    // A pair of zeros is the expected answer when no name counts. The numbers that count run from
    // 1 to 32767, so 32767.msg beside 32768.msg still gives 32767 as the highest.
    int lowest, highest;
  } cases[] = {
      {{}, 0, 0},
      {{"7.msg", "12.msg", "3.msg"}, 3, 12},
      {{"12.MSG", "4.Msg"}, 4, 12},
      {{"NOTES.MSG", "5.msg"}, 5, 5},
      // Names that are no message number never make the directory look busy.
      {{"NOTES.MSG", "0.msg", "70000.msg", "-5.msg", "+5.msg", "012.msg", "12.old.msg", "1 2.msg"}, 0, 0},
      {{"32767.msg", "32768.msg", "1.msg"}, 1, 32767},
      {{"4.txt", "5.msg.bak", "6.msgx", "9.msg"}, 9, 9},
  };
  for (const Case& c : cases) {
    NumberRange r = Scan(c.names);
    EXPECT_EQ(r.Lowest, c.lowest) << ::testing::PrintToString(c.names);
    EXPECT_EQ(r.Highest, c.highest) << ::testing::PrintToString(c.names);
  }
  // Counting the directory 8.msg would make the highest number 8 instead of 2.
  NumberRange r = Scan({"2.msg"}, {"8.msg"});  // a directory is no message
  EXPECT_EQ(r.Highest, 2);
  RealDisk disk;
  // A directory that does not exist must give 0, as an empty one does, and not raise an error.
  EXPECT_EQ(ScanNetmail(disk, "/nonexistent-zlx-dir").Lowest, 0);
}

// 0 stands for "no message number", so it can never be a valid result. The extension is required,
// in either case, and a sign such as $ before the digits rules the name out.
TEST(MessageNumberOf, OnlyPlainNumbers) {
  EXPECT_EQ(MessageNumberOf("123.msg"), 123);
  EXPECT_EQ(MessageNumberOf("123.MSG"), 123);
  EXPECT_EQ(MessageNumberOf("123"), 0);
  EXPECT_EQ(MessageNumberOf(".msg"), 0);
  EXPECT_EQ(MessageNumberOf("$10.msg"), 0);
}

// The server's own name matches as a prefix, so ZanderloxBot passes, while an alias must match
// whole, so FileFinders fails. Both comparisons ignore case, but a leading space is not skipped.
TEST(IsServerName, PrefixOrWholeAlias) {
  ServerConfig c;
  c.AliasList = {"FILEFINDER"};
  struct Case {
    const char* name;
    bool server;
  } cases[] = {
      {"zanderlox", true},  {"Zanderlox", true},    {"ZANDERLOX", true},   {"Zanderlox Server", true},
      {"ZanderloxBot", true}, {"Zander", false},   {" Zanderlox", false}, {"", false},
      {"FileFinder", true}, {"FILEFINDER", true},   {"FileFinders", false}, {"File Finder", false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsServerName(c, k.name), k.server) << k.name;
  // With the list emptied the same name fails, which shows that the alias matches above came from
  // the configuration.
  c.AliasList.clear();
  EXPECT_FALSE(IsServerName(c, "FileFinder"));
}

// MatchesAka compares zone, net and node: 2:250/5 matches the entry 2:250/5.3. MatchesNetNode
// drops the zone as well and also tries the system address, so 7:396/1 matches 1:396/1 and 0:250/5
// matches the first AKA.
TEST(MatchesAka, PointIgnored) {
  std::vector<NodeAddress> akas{{2, 250, 5, 3}, {3, 10, 1, 0}};
  EXPECT_TRUE(MatchesAka(akas, 2, 250, 5));
  EXPECT_TRUE(MatchesAka(akas, 3, 10, 1));
  EXPECT_FALSE(MatchesAka(akas, 1, 250, 5));
  EXPECT_FALSE(MatchesAka({}, 2, 250, 5));
  ServerConfig c;
  c.SystemAddress = {1, 396, 1, 0};
  c.AkaList = akas;
  EXPECT_TRUE(MatchesNetNode(c, {7, 396, 1, 0}));
  EXPECT_TRUE(MatchesNetNode(c, {0, 250, 5, 0}));
  EXPECT_FALSE(MatchesNetNode(c, {1, 396, 2, 0}));
}

// The default recipient is the server's name, so a case that leaves it out is decided by addresses
// and kludges alone.
TestMessage To(const NodeAddress& dest, std::vector<std::string> lines = {}, const char* to = "Zanderlox") {
  TestMessage m;
  m.To = to;
  m.Dest = dest;
  m.Lines = std::move(lines);
  return m;
}

// A MSGID supplies only a missing zone: 0:396/1 with an MSGID from 1:100/5 becomes 1:396/1, a full
// match, while 0:500/1 becomes 1:500/1 and is refused. An INTL line replaces the whole
// destination.
TEST(IsForServer, ByNameThenAddressThenKludges) {
  struct Case {
    const char* what;
    TestMessage msg;
    bool logOn;
    bool forServer;
    // A destination line does not mean refusal. It is expected whenever the log is on and the full
    // address matched nothing, even if net and node then let the message in, as with 0:396/1.
    std::vector<std::string> log;
  } cases[] = {
      {"other recipient", To({1, 396, 1, 0}, {}, "Sysop"), true, false, {}},
      {"server name, server address", To({1, 396, 1, 0}), true, true, {}},
      {"alias", To({1, 396, 1, 0}, {}, "filefinder"), true, true, {}},
      {"AKA address", To({2, 250, 5, 0}), true, true, {}},
      // No zone in the header: taken in by net and node, with or without a log.
      {"zone 0, log off", To({0, 396, 1, 0}), false, true, {}},
      {"zone 0, log on", To({0, 396, 1, 0}), true, true, {"Destination: 0:396/1"}},
      {"zone from MSGID", To({0, 396, 1, 0}, {"\x01MSGID: 1:100/5 12345678", "HELP"}), true, true, {}},
      {"MSGID with domain", To({0, 396, 1, 0}, {"\x01MSGID: 1:100/5@fidonet 1"}), true, true, {}},
      {"MSGID keyword is exact", To({0, 396, 1, 0}, {"\x01msgid: 1:100/5 1"}), true, true,
       {"Destination: 0:396/1"}},
      {"bad MSGID ignored", To({0, 396, 1, 0}, {"\x01MSGID: nowhere 1"}), true, true, {"Destination: 0:396/1"}},
      {"MSGID changes the zone only", To({0, 500, 1, 0}, {"\x01MSGID: 1:396/1 1"}), true, false,
       {"Destination: 1:500/1"}},
      {"no match anywhere", To({1, 500, 1, 0}), true, false, {"Destination: 1:500/1"}},
      {"no match, log off", To({1, 500, 1, 0}), false, false, {}},
      {"INTL names the server", To({1, 500, 1, 0}, {"\x01INTL 1:396/1 1:100/5"}), true, true, {}},
      {"INTL net/node in another zone", To({1, 500, 1, 0}, {"\x01INTL 3:396/1 1:100/5"}), true, true,
       {"Destination: 3:396/1"}},
      {"header first: INTL not read", To({1, 396, 1, 0}, {"\x01INTL 3:777/7 1:100/5"}), true, true, {}},
      {"INTL ends the kludges", To({5, 396, 1, 0}, {"\x01INTL 5:396/1 1:100/5", "\x01MSGID: 1:100/5 1"}), true,
       true, {"Destination: 5:396/1"}},
      {"kludge after text not read", To({1, 500, 1, 0}, {"HELP", "\x01INTL 1:396/1 1:100/5"}), true, false,
       {"Destination: 1:500/1"}},
      {"other kludges passed over", To({1, 500, 1, 0}, {"\x01PID: X", "\x01INTL 1:396/1 1:100/5"}), true, true,
       {}},
      {"bad INTL parsed as it stands", To({1, 396, 9, 0}, {"\x01INTL nonsense"}), true, false,
       {"Destination: 0:0/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetmailStation s(c.logOn);
    s.run().config.AkaList = {{2, 250, 5, 0}};
    s.run().config.AliasList = {"FILEFINDER"};
    std::string path = s.Put(1, c.msg.Encode());
    EXPECT_EQ(IsForServer(s.run(), path), c.forServer);
    EXPECT_EQ(s.LogTexts(), c.log);
    EXPECT_TRUE(s.t->Lines().empty());
    // IsForServer only decides; the message must still be there afterwards, whether accepted or
    // not.
    EXPECT_TRUE(s.dir.Exists("netmail/1.msg"));
  }
}

TEST(IsForServer, ShortFileIsLeftInPlace) {
  NetmailStation s;
  TestMessage m;
  // Cut to 100 bytes, the file ends inside the header. That is reported on the console and
  // answered with false, not with an exception.
  std::string path = s.Put(4, m.Encode().substr(0, 100));
  EXPECT_FALSE(IsForServer(s.run(), path));
  ASSERT_EQ(s.t->Lines().size(), 1u);
  EXPECT_NE(s.t->Lines()[0].find("netmail\\4.msg"), std::string::npos) << s.t->Lines()[0];
  EXPECT_EQ(s.dir.Read("netmail/4.msg"), m.Encode().substr(0, 100));
  // A bare header with no text at all is a message.
  std::string header = m.Encode().substr(0, kHeaderSize);
  // The same message cut at kHeaderSize is accepted, so the refusal above was due to length and
  // not to its addressing.
  EXPECT_TRUE(IsForServer(s.run(), s.Put(5, header)));
}

TEST(IsForServer, UnreadableMessageIsARuntimeError) {
  NetmailStation s;
  std::string path = s.Put(1, TestMessage{}.Encode());
  test::FaultyDisk faulty(s.t->disk);
  faulty.FailOn(test::FaultyDisk::kRead, "1.msg", 100);
  zlx::Run run(faulty, s.t->clock, s.t->console);
  // The second Run works through the faulty disk and needs the station's configuration copied into
  // it.
  run.config = s.run().config;
  try {
    IsForServer(run, path);
    // Without this, a call that returned normally would let the test pass. A read failure must
    // surface as DosError with its code unchanged, unlike the short file, which just gives false.
    ADD_FAILURE() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, 100);
  }
}

}  // namespace
}  // namespace zlx
