// A station through a simulated month, one whole run per day: the month-change
// requests, quiet days, periodic notices twice, lists arriving in between,
// and the next month's requests. The test plays the mailer: it takes away
// what the server left in the netmail and outbound directories and delivers
// lists into the file-list directory.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "server.h"
#include "support/fixed_clock.h"
#include "support/station.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;

DosDateTime Day(int month, int day) { return {2027, month, day, 6, 30, 0}; }

struct Sent {
  std::string Subject;
  std::string Dest;  // zone:net/node
  std::string Intl;
};

class SimulatedMonth : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildStation(dir, {"AKA 2:250/5\r\n"});
    dir.Write("zandrlox.ctl", "2\r\n20\r\n");
    dir.Write("zandrlox.reg",
              "1:396/1 1:396/1\r\n"
              "1:105/42 1:105/42\r\n"
              "1:105/43 1:105/0\r\n"
              "2:280/100 2:280/100\r\n"
              "1:105/44 1:105/44\r\n");
    Deliver("0106902A.asf", {2027, 1, 10, 12, 0, 0});  // 1:105/42, old
    Deliver("0106902B.asf", {2027, 2, 24, 12, 0, 0});  // 1:105/43, fresh on the 1st
    Deliver("01123056.asf", {2027, 1, 1, 12, 0, 0});   // 1:291/86, never registered
  }

  void Deliver(const std::string& list, const DosDateTime& date) {
    dir.Write("filelists/" + list, "list");
    dir.SetDate("filelists/" + list, date);
  }

  // One run of the server on the given day; returns its exit code.
  int RunOn(const DosDateTime& today) {
    RealDisk disk(dir.Path());
    FixedClock clock(today);
    console.str("");
    return ProgramMain({}, disk, clock, console);
  }

  // The mailer sends the messages and outbound files and removes them.
  std::vector<Sent> TakeMessages() {
    std::vector<Sent> sent;
    for (const std::string& name : test::MessageNames(dir)) {
      test::StoredMessage m = test::LoadMessage(dir, "netmail/" + name);
      sent.push_back({m.Subject(),
                      std::to_string(m.Header.DestZone) + ":" + std::to_string(m.Header.DestNet) + "/" +
                          std::to_string(m.Header.DestNode),
                      test::BodyLines(m.Text).front()});
      fs::remove(dir / ("netmail/" + name));
    }
    return sent;
  }
  std::map<std::string, std::string> TakeOutbound() {
    std::map<std::string, std::string> files;
    for (const char* sub : {"outbound", "outbound.002"}) {
      if (!dir.Exists(sub)) continue;
      for (const std::string& name : dir.List(sub)) {
        std::string path = std::string(sub) + "/" + name;
        files[path] = dir.Read(path);
        fs::remove(dir / path);
      }
    }
    return files;
  }
  bool Said(const std::string& line) const { return console.str().find(line + "\r\n") != std::string::npos; }

  test::TempDir dir;
  std::ostringstream console;
};

TEST_F(SimulatedMonth, RequestsQuietDaysNoticesAndTheNextMonth) {
  const std::string registry = dir.Read("zandrlox.reg");

  // March 1st: the month has changed since February 20th.
  EXPECT_EQ(RunOn(Day(3, 1)), 0);
  EXPECT_TRUE(Said("Writing control file zandrlox.ctl"));
  EXPECT_FALSE(Said("Performing periodic maintenance..."));
  EXPECT_TRUE(Said("No inbound netmail."));
  EXPECT_EQ(dir.Read("zandrlox.ctl"), "3\r\n1\r\n");
  std::vector<Sent> sent = TakeMessages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Dest, "1:105/42");
  EXPECT_EQ(sent[1].Dest, "2:280/100");
  EXPECT_EQ(sent[1].Intl, "\x01INTL 2:280/100 2:250/5");
  EXPECT_EQ(sent[2].Dest, "1:105/44");
  for (const Sent& m : sent) EXPECT_EQ(m.Subject, "File Request.");
  EXPECT_EQ(TakeOutbound(), (std::map<std::string, std::string>{
                                {"outbound/0069002a.flo", ""},
                                {"outbound/0069002a.req", "0106902A.asf\r\n"},
                                {"outbound/0069002c.flo", ""},
                                {"outbound/0069002c.req", "0106902C.asf\r\n"},
                                {"outbound.002/01180064.flo", ""},
                                {"outbound.002/01180064.req", "02118064.asf\r\n"},
                            }));

  // The request to 1:105/42 is answered the next day.
  Deliver("0106902A.asf", Day(3, 2));

  // Days 2 to 11: nothing to do.
  for (int day = 2; day <= 11; ++day) {
    EXPECT_EQ(RunOn(Day(3, day)), 0) << day;
    EXPECT_TRUE(TakeMessages().empty()) << day;
    EXPECT_TRUE(TakeOutbound().empty()) << day;
    EXPECT_EQ(dir.Read("zandrlox.ctl"), "3\r\n1\r\n") << day;
  }

  // Day 12: the periodic maintenance.
  EXPECT_EQ(RunOn(Day(3, 12)), 0);
  EXPECT_TRUE(Said("Performing periodic maintenance..."));
  EXPECT_EQ(dir.Read("zandrlox.ctl"), "3\r\n12\r\n");
  sent = TakeMessages();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].Subject, "Missing File List.");
  EXPECT_EQ(sent[0].Dest, "1:105/44");
  EXPECT_EQ(sent[1].Subject, "Missing File List.");
  EXPECT_EQ(sent[1].Dest, "2:280/100");
  EXPECT_EQ(sent[1].Intl, "\x01INTL 2:280/100 2:250/5");
  EXPECT_EQ(sent[2].Subject, "Missing File List.");
  EXPECT_EQ(sent[2].Dest, "1:396/1");
  EXPECT_EQ(sent[3].Subject, "Unregistered System.");
  EXPECT_EQ(sent[3].Dest, "1:291/86");
  EXPECT_EQ(sent[4].Subject, "Out of date file list.");
  EXPECT_EQ(sent[4].Dest, "1:291/86");
  EXPECT_TRUE(TakeOutbound().empty());

  // 2:280/100 sends its list on the 20th; the next round comes after the 22nd.
  Deliver("02118064.asf", Day(3, 20));
  for (int day = 13; day <= 22; ++day) {
    EXPECT_EQ(RunOn(Day(3, day)), 0) << day;
    EXPECT_TRUE(TakeMessages().empty()) << day;
  }
  EXPECT_EQ(RunOn(Day(3, 23)), 0);
  EXPECT_EQ(dir.Read("zandrlox.ctl"), "3\r\n23\r\n");
  sent = TakeMessages();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].Dest, "1:105/44");
  EXPECT_EQ(sent[1].Dest, "1:396/1");
  EXPECT_EQ(sent[2].Subject, "Unregistered System.");
  EXPECT_EQ(sent[3].Subject, "Out of date file list.");

  // April 1st: every registered list older than 15 days is requested again.
  EXPECT_EQ(RunOn(Day(4, 1)), 0);
  EXPECT_FALSE(Said("Performing periodic maintenance..."));
  EXPECT_EQ(dir.Read("zandrlox.ctl"), "4\r\n1\r\n");
  sent = TakeMessages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Dest, "1:105/42");
  EXPECT_EQ(sent[1].Dest, "1:105/0");
  EXPECT_EQ(sent[2].Dest, "1:105/44");
  EXPECT_EQ(TakeOutbound(), (std::map<std::string, std::string>{
                                {"outbound/0069002a.flo", ""},
                                {"outbound/0069002a.req", "0106902A.asf\r\n"},
                                {"outbound/00690000.flo", ""},
                                {"outbound/00690000.req", "0106902B.asf\r\n"},
                                {"outbound/0069002c.flo", ""},
                                {"outbound/0069002c.req", "0106902C.asf\r\n"},
                            }));
  EXPECT_EQ(dir.Read("zandrlox.reg"), registry);
}

TEST_F(SimulatedMonth, MessagesLeftByTheMailerKeepTheirNumbers) {
  test::TestMessage toSysop;
  toSysop.To = "Sysop";
  dir.Write("netmail/7.msg", toSysop.Encode());
  EXPECT_EQ(RunOn(Day(3, 1)), 1);  // netmail, none of it for the server
  EXPECT_EQ(test::MessageNames(dir), (std::vector<std::string>{"7.msg", "8.msg", "9.msg", "10.msg"}));
}

}  // namespace
}  // namespace zlx
