// Putting finished messages in place beside a tosser that writes into the
// same netmail directory: a file that appears under the number (or the
// temporary name) the server meant to use is never written over; the
// message takes the next free number, and a reply's parts stay in order.
#include <gtest/gtest.h>

#include "netmail/reply.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

InboundRequest Request() {
  InboundRequest r;
  r.FromName = PadField("Joe User", 36);
  r.Subject = PadField("request", 72);
  r.OrigAddress = ParseAddress("1:100/5");
  r.DestAddress = ParseAddress("1:396/1");
  return r;
}

MessageHeader Header() {
  MessageHeader h;
  h.FromName = "Zanderlox V1.10";
  return h;
}

const char kTossed[] = "a message the tosser wrote";

TEST(PlaceMessage, AnotherProgramsFileKeepsItsNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> tossed;  // written by "the tosser" before placing
    int counterAfter;                 // the run's counter once placed
    const char* placedAs;
  } cases[] = {
      {"free number", {}, 5, "5.msg"},
      {"number taken meanwhile", {"5.msg"}, 6, "6.msg"},
      {"taken in another case", {"5.MSG"}, 6, "6.msg"},
      {"the next one too", {"5.msg", "6.msg"}, 7, "7.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationRun s;
    s.run().counter = 4;
    MessageWriter msg(s.run(), s.run().NextMessageNumber(), Header());
    for (const std::string& name : c.tossed) s.dir.Write("netmail/" + name, kTossed);
    msg.WriteClosingLines({1, 396, 1, 0});
    EXPECT_EQ(s.run().counter, c.counterAfter);
    EXPECT_EQ(LoadMessage(s.dir, std::string("netmail/") + c.placedAs).From(), "Zanderlox V1.10");
    for (const std::string& name : c.tossed) EXPECT_EQ(s.dir.Read("netmail/" + name), kTossed) << name;
    EXPECT_EQ(s.dir.List("netmail").size(), c.tossed.size() + 1);
  }
}

TEST(MessageWriter, ATemporaryNameInUseIsNotTaken) {
  StationRun s;
  s.dir.Write("netmail/1.$$$", kTossed);
  s.run().counter = 0;
  MessageWriter msg(s.run(), s.run().NextMessageNumber(), Header());
  msg.WriteClosingLines({1, 396, 1, 0});
  EXPECT_EQ(s.dir.Read("netmail/1.$$$"), kTossed);
  EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"1.$$$", "2.msg"}));
}

// A tosser drops a message under the number of a reply's second part while
// the reply is written: the parts go in place around it, in order.
TEST(ReplyWriter, PartsStayInOrderAroundANumberTakenMeanwhile) {
  StationRun s;
  InboundRequest r = Request();
  {
    ReplyWriter reply(s.run(), r);
    reply.Line("first part");
    reply.Count(201);
    reply.ApplyContinuationRule();
    reply.Line("second part");
    // The first part is down under its temporary name; the second, still
    // being written, is in memory.
    EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"1.$$$"});
    s.dir.Write("netmail/2.msg", kTossed);
    reply.Finish();
  }
  EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  EXPECT_EQ(s.dir.Read("netmail/2.msg"), kTossed);
  bool continued = false;
  EXPECT_NE(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text, &continued).find("first part"),
            std::string::npos);
  EXPECT_TRUE(continued);
  EXPECT_NE(ReplyContent(LoadMessage(s.dir, "netmail/3.msg").Text, &continued).find("second part"),
            std::string::npos);
  EXPECT_FALSE(continued);
  EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
}

// Until its last part is finished, no part of a reply is visible.
TEST(ReplyWriter, NoPartAppearsBeforeTheLast) {
  StationRun s;
  InboundRequest r = Request();
  {
    ReplyWriter reply(s.run(), r);
    for (int k = 0; k < 3; ++k) {
      reply.Count(201);
      reply.ApplyContinuationRule();
    }
    EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"1.$$$", "2.$$$", "3.$$$"}));
  }
  EXPECT_TRUE(s.dir.List("netmail").empty());
}

}  // namespace
}  // namespace zlx::test
