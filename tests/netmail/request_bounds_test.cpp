// The bounds of request parsing: a message of any length keeps at most so
// many commands and so many lines that are no command, and counts the rest.
#include <gtest/gtest.h>

#include <algorithm>

#include "netmail/request.h"
#include "service/commands.h"  // the words a request is read by
#include "support/station.h"

namespace zlx::test {
namespace {

InboundRequest ParseLines(std::vector<std::string> lines, std::vector<std::string>* log = nullptr) {
  NetmailStation s(true);
  TestMessage m;
  m.Lines = std::move(lines);
  InboundRequest r = ParseRequest(s.run(), s.Put(1, m.Encode()), kRequestWords);
  if (log) *log = s.LogTexts();
  return r;
}

// Lists CommandList only; searches are kept apart in SearchList. The space stays when there is no
// argument, hence expected texts such as "10 ".
std::vector<std::string> Codes(const InboundRequest& r) {
  std::vector<std::string> out;
  for (const CommandEntry& c : r.CommandList) out.push_back(std::to_string(static_cast<int>(c.Code)) + " " + c.Argument);
  return out;
}

// Of 26 lines that are no command, 20 are kept. The other five greetings and the line after HELP
// make 6 unanswered, but they share a single entry, code 10, placed where the first of them stood.
// HELP comes later and is still accepted, because commands have their own bound.
TEST(RequestBounds, LinesThatAreNoCommandPastTheBoundAreCountedOnce) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 25; ++i) lines.push_back("hello " + std::to_string(i));
  lines.push_back("HELP");
  lines.push_back("more text");
  std::vector<std::string> log;
  InboundRequest r = ParseLines(lines, &log);

  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back("2 HELLO " + std::to_string(i));
  expected.push_back("10 ");  // where the 21st stood
  expected.push_back("1 ");
  EXPECT_EQ(Codes(r), expected);
  EXPECT_EQ(r.UnansweredLines, 6);
  EXPECT_EQ(r.UnansweredCommands, 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "Not answered: 6 lines that are no command after the first 20."),
            log.end());
}

TEST(RequestBounds, CommandsPastTheBoundAreCountedOnce) {
  std::vector<std::string> lines;
  // Fills all places but one. Even numbers are searches and odd ones HELP, so both lists count
  // towards the one bound. At 5000 the last number is 4998, which is even and therefore a search.
  for (long i = 0; i < kMaxCommands - 1; ++i) lines.push_back(i % 2 ? "HELP" : "PROG X" + std::to_string(i));
  lines.push_back("ZONES");      // the last one kept
  lines.push_back("PROG LATE");  // left out, search or not
  lines.push_back("stray line");  // still answered: not a command
  lines.push_back("LISTNODES");
  std::vector<std::string> log;
  InboundRequest r = ParseLines(lines, &log);

  // Two entries come on top of the bound: the notice that commands were left out, and the stray
  // line.
  EXPECT_EQ(static_cast<long>(r.SearchList.size() + r.CommandList.size()), kMaxCommands + 2);
  EXPECT_EQ(r.SearchList.back().Term, "X" + std::to_string(kMaxCommands - 2));
  EXPECT_EQ(Codes(r).back(), "2 STRAY LINE");
  EXPECT_EQ(r.CommandList[r.CommandList.size() - 3].Code, CommandCode::Zones);
  EXPECT_EQ(r.CommandList[r.CommandList.size() - 2].Code, CommandCode::CommandsNotAnswered);
  EXPECT_EQ(r.UnansweredCommands, 2);
  EXPECT_EQ(r.UnansweredLines, 0);
  // Commands that were left out are not logged singly; they appear only in the summary line.
  long commandLines = std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Command: ", 0) == 0; });
  EXPECT_EQ(commandLines, kMaxCommands);
  EXPECT_NE(std::find(log.begin(), log.end(), "Not answered: 2 commands after the first 5000."), log.end());
}

}  // namespace
}  // namespace zlx::test
