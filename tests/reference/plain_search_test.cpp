// The reference's KEYWORD test, the plainest statement of the rule the fast
// pass is held to: the first occurrence of the term, bounded by separators.
#include "reference/plain_search.h"

#include <gtest/gtest.h>

namespace zlx::test {
namespace {

TEST(IsWordMatch, OnlyTheFirstOccurrenceBoundedBySeparatorsCounts) {
  const struct {
    const char* Term;
    const char* Text;
    bool Expected;
  } cases[] = {
      {"ZIP", "ZIP UTILITY", true},  {"ZIP", "THE ZIP", true},      {"ZIP", "(ZIP)", true},
      {"ZIP", "ZIP", true},          {"ZIP", "ZIP-IT", true},       {"ZIP", "A/ZIP:", true},
      {"ZIP", "ZIPPER", false},      {"ZIP", "GZIP", false},        {"ZIP", "A ZIP1", false},
      {"ZIP", "PKZIP AND ZIP TOOLS", false},                        {"ZIP", "NO MATCH", false},
      {"ZIP", "", false},            {"ZIP", "~ZIP", false},        {"ZIP", "ZIP~", false},
      {"ZIP", "aZIPa", true},        {"ZIP", "bZIP", false},        {"ZIP", "{ZIP}", true},
      {"ZIP", "|ZIP", true},         {"ZIP", "\tZIP", false},       {"ZIP", "ZIP\x80", false},
      // The empty term stands at the first position of every non-empty text.
      {"", "(BETA) TOOL", true},     {"", " TOOL", true},           {"", "TOOL", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWordMatch(c.Term, c.Text), c.Expected) << c.Term << " in " << c.Text;
}

}  // namespace
}  // namespace zlx::test
