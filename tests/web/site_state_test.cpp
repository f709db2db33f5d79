// The record a site keeps of itself: it reads back as written, whatever
// bytes the settings hold, and a damaged or older record reads as none.
#include "web/site_state.h"

#include <gtest/gtest.h>

namespace zlx::web {
namespace {

SiteState Sample() {
  SiteState s;
  s.Settings = "1.10\nCP437\n1:234/1\n1\nTitle with \r\n, \t and \xE4";
  s.WrittenAt = 1798060975;
  s.JsonFileBytes = 99971426;
  s.IndexFileBytes = 28509159;
  s.GramNodes = 2;
  s.GramTags = {"0123456789ab", "ba9876543210"};
  s.Nodes["0106902A"] = {167543, {2026, 12, 1, 9, 0, 58}, 420, 172893, 72436, 0, "", 1619,
                         {"2:280/5", "Rainy City BBS", "261201", 2}, "00ff00ff00ff"};
  s.Nodes["02118064"] = {12, {1993, 1, 15, 0, 0, 0}, 173315, 9, 4, 1, "", 0, {"2:280/100", "", "930115", 0}, "abcdefabcdef"};
  return s;
}

bool Same(const SiteState& a, const SiteState& b) {
  if (a.Settings != b.Settings || a.WrittenAt != b.WrittenAt || a.JsonFileBytes != b.JsonFileBytes ||
      a.IndexFileBytes != b.IndexFileBytes || a.GramNodes != b.GramNodes || a.GramTags != b.GramTags ||
      a.Nodes.size() != b.Nodes.size())
    return false;
  for (const auto& [name, n] : a.Nodes) {
    auto it = b.Nodes.find(name);
    if (it == b.Nodes.end()) return false;
    const NodeRecord& m = it->second;
    if (n.ListBytes != m.ListBytes || !(n.ListStamp == m.ListStamp) || n.JsonAt != m.JsonAt ||
        n.JsonBytes != m.JsonBytes || n.IndexBytes != m.IndexBytes || n.GramsAt != m.GramsAt || n.Files != m.Files ||
        n.Listing.Address != m.Listing.Address || n.Listing.Name != m.Listing.Name ||
        n.Listing.Date != m.Listing.Date || n.Listing.AkaCount != m.Listing.AkaCount || n.PieceTag != m.PieceTag)
      return false;
  }
  return true;
}

TEST(SiteStateTest, ReadsBackAsWritten) {
  const std::optional<SiteState> back = ReadSiteState(SiteStateText(Sample()));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(Same(*back, Sample()));
  EXPECT_EQ(SiteStateText(Sample()).rfind("Written by zanderlox-web", 0), 0u) << "the mark's own line comes first";
}

TEST(SiteStateTest, ADamagedOrOlderRecordIsNone) {
  const std::string text = SiteStateText(Sample());
  const std::string damaged[] = {
      "Written by zanderlox-web: this directory is replaced whole each time the site is written.\r\n",
      text.substr(0, text.find("node 02118064") + 20),  // a node line cut short
      // a node line of an earlier version, without what the index page shows
      text.substr(0, text.find(" x", text.find("node 02118064"))) + "\r\n",
      // one without its piece file's tag
      text.substr(0, text.rfind(' ')) + "\r\n",
      // a mark of a site whose trigram groups had fixed names
      text.substr(0, text.find("grams")) + text.substr(text.find("\r\n", text.find("grams")) + 2),
      text.substr(0, text.find("settings ") + 9) + "zz" + text.substr(text.find("settings ") + 11),
  };
  for (const std::string& t : damaged) EXPECT_FALSE(ReadSiteState(t).has_value()) << t;
}

}  // namespace
}  // namespace zlx::web
