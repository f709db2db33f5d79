// The words of a request: an entry named back as the line it was taken from,
// for the log and the line that says where a cut reply stopped.
#include "service/commands.h"

#include <gtest/gtest.h>

namespace zlx {
namespace {

TEST(RequestWords, TheCommandTextOfAnEntry) {
  EXPECT_EQ(SearchText({SearchKind::Keyword, "ZIP"}), "KEYWORD ZIP");
  EXPECT_EQ(SearchText({SearchKind::Prog, ""}), "PROG");
  EXPECT_EQ(CommandText({CommandCode::ListMagic, "1:2/3"}), "LISTMAGIC 1:2/3");
  EXPECT_EQ(CommandText({CommandCode::Zones, ""}), "ZONES");
  EXPECT_EQ(CommandText({CommandCode::Unknown, "HELLO THERE"}), "HELLO THERE");
}

// Every word the parser is given reads back as the line it was taken from:
// no two words share a kind or code, and none is shadowed by one before it.
TEST(RequestWords, EveryLineReadsBackAsTaken) {
  for (const SearchWord& w : kSearchWords) {
    const std::string line = std::string(w.Word) + " ZIP";
    InboundRequest r;
    ASSERT_TRUE(ParseRequestLine(line, kRequestWords, r)) << line;
    ASSERT_EQ(r.SearchList.size(), 1u) << line;
    EXPECT_EQ(SearchText(r.SearchList[0]), line);
  }
  for (const CommandWord& w : kCommandWords) {
    const std::string line = w.WholeLine ? std::string(w.Word) : std::string(w.Word) + " 1:2/3";
    InboundRequest r;
    ASSERT_TRUE(ParseRequestLine(line, kRequestWords, r)) << line;
    ASSERT_EQ(r.CommandList.size(), 1u) << line;
    EXPECT_EQ(CommandText(r.CommandList[0]), line);
  }
}

}  // namespace
}  // namespace zlx
