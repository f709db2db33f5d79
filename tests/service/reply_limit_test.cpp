// A reply of bounded length: MAXREPLY messages at most, ending with a notice
// when cut, and one notice for what the parser's bounds left out.
#include <gtest/gtest.h>

#include "filelists/format.h"
#include "service/dispatch.h"
#include "support/replies.h"
#include "support/requests.h"
#include "support/station.h"

namespace zlx::test {
namespace {

std::string CutNotice(int parts) {
  return "\r\n>>> This reply was cut at " + std::to_string(parts) + (parts == 1 ? " message" : " messages") +
         ".\r\nAsk more narrowly: a longer search word, or fewer commands in one request.\r\n\r\n";
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// 300 hits are 600 lines and more: four messages when nothing limits them.
TEST(ReplyLimit, AReplyTakesAtMostMaxReplyMessages) {
  struct Case {
    const char* config;
    int messages;
    bool cut;
  };
  // The whole replies first: the cut ones are compared with them.
  const Case cases[] = {
      {"MAXREPLY 0\r\n", 4, false}, {"", 4, false},  // the default, 50, is far off
      {"MAXREPLY 4\r\n", 4, false}, {"MAXREPLY 3\r\n", 3, true}, {"MAXREPLY 1\r\n", 1, true},
  };
  std::string full;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    StationRun s(c.config);
    s.dir.Write("filelists/0118C011.asf", ListOfFiles(300));
    InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}}, {});
    ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
    int count = 0;
    std::string reply = JoinedReply(s.dir, "netmail", 1, &count);
    EXPECT_EQ(count, c.messages);
    EXPECT_EQ(s.dir.List("netmail").size(), static_cast<std::size_t>(c.messages));
    if (!c.cut) {
      if (full.empty()) full = reply;
      EXPECT_EQ(reply, full);
      EXPECT_TRUE(EndsWith(reply, "FILE300.ZIP                   93/01/01         1\r\n     d\r\n\r\n\r\n\r\n"));
      continue;
    }
    // What stands before the notice is the start of the whole reply, cut at a line end.
    const std::string notice = CutNotice(c.messages);
    ASSERT_TRUE(EndsWith(reply, notice));
    std::string kept = reply.substr(0, reply.size() - notice.size());
    EXPECT_TRUE(EndsWith(kept, "\r\n"));
    ASSERT_FALSE(full.empty());
    EXPECT_TRUE(StartsWith(full, kept));
    EXPECT_LT(kept.size(), full.size());
  }
}

TEST(ReplyLimit, CommandsAfterTheCutAreNotCarriedOutAndTheCutIsLogged) {
  StationRun s("MAXREPLY 1\r\nLOG\r\n");
  s.run().log.Open(s.run().disk, "zandrlox.log");
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(300));
  const std::string registry = s.dir.Read("zandrlox.reg");
  // Message order: PROG FILE, then REGISTER, then HELP; HELP is answered
  // first, REGISTER after the search results.
  InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}}, {{CommandCode::Register, ""}, {CommandCode::Help, ""}});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  s.run().log.Close();

  int count = 0;
  std::string reply = JoinedReply(s.dir, "netmail", 1, &count);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(EndsWith(reply, CutNotice(1)));
  EXPECT_EQ(reply.find("Send HELP for help."), std::string::npos);
  EXPECT_EQ(reply.find("REGISTER"), std::string::npos);
  EXPECT_EQ(s.dir.Read("zandrlox.reg"), registry);  // no registration behind the sender's back
  EXPECT_EQ(s.dir.List("outbound"), std::vector<std::string>{});
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"1.msg"});
  const std::string line = "Reply to 1:100/5 cut at 1 message, in the answer to PROG FILE; 2 more commands not answered.";
  EXPECT_EQ(s.t.Lines().back(), line);
  std::vector<std::string> log = LogTexts(s.dir);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), line);
}

TEST(ReplyLimit, ACutBeforeACommandNamesNoCommandCutShort) {
  StationRun s("MAXREPLY 1\r\n");
  std::vector<CommandEntry> commands;
  for (int i = 0; i < 150; ++i) commands.push_back({CommandCode::Unknown, "X" + std::to_string(i)});
  InboundRequest r = RequestWith({}, commands);
  ServeRequest(s.run(), r, {});
  int count = 0;
  std::string reply = JoinedReply(s.dir, "netmail", 1, &count);
  EXPECT_EQ(count, 1);
  // Two lines each: the 101st block would begin past 200 lines.
  EXPECT_NE(reply.find(">>> Unknown Command: X49\r\n"), std::string::npos);
  EXPECT_EQ(reply.find(">>> Unknown Command: X48\r\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(reply, ">>> Unknown Command: X49\r\n\r\n" + CutNotice(1)));
  EXPECT_EQ(s.t.Lines().back(), "Reply to 1:100/5 cut at 1 message; 49 more commands not answered.");
}

TEST(ReplyLimit, SearchResultsAfterTheCutAreDeletedUnread) {
  StationRun s("MAXREPLY 1\r\n");
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(300));
  InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}, {SearchKind::What, "D"}, {SearchKind::Key, "ZIP"}}, {});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  for (const std::string& name : s.dir.List()) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
  EXPECT_EQ(s.t.Lines().back(), "Reply to 1:100/5 cut at 1 message, in the answer to PROG FILE; 2 more commands not answered.");
}

// What the parser's bounds left out is told once each, in the place of the
// first line not taken (the other commands are answered newest first).
TEST(ReplyLimit, NoticesOfWhatWasNotAnswered) {
  StationRun s;
  InboundRequest r = RequestWith({}, {{CommandCode::Unknown, "A"}, {CommandCode::LinesNotAnswered, ""}, {CommandCode::CommandsNotAnswered, ""}});
  r.UnansweredLines = 7;
  r.UnansweredCommands = 3;
  ServeRequest(s.run(), r, {});
  int count = 0;
  EXPECT_EQ(JoinedReply(s.dir, "netmail", 1, &count),
            ">>> 3 more commands were not answered: one request is answered for at most 5000.\r\n"
            "Send the rest in another request.\r\n\r\n"
            ">>> 7 more lines that are no command were not answered.\r\n"
            "Send HELP for the list of commands.\r\n\r\n"
            ">>> Unknown Command: A\r\n\r\n\r\n");
}

}  // namespace
}  // namespace zlx::test
