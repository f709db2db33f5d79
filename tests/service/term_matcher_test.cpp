// The term matcher against a plain substring search: every occurrence of
// every term, ASCII letters without regard to case, in order of position.
#include "service/term_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace zlx::test {
namespace {

using Occurrences = std::vector<std::pair<std::size_t, unsigned>>;  // start, term

struct Collect {
  Occurrences Seen;
  void Found(unsigned term, std::size_t at) { Seen.push_back({at, term}); }
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

Occurrences Naive(const std::vector<std::string>& terms, const std::string& text) {
  Occurrences all;
  for (std::size_t at = 0; at < text.size(); ++at)
    for (unsigned t = 0; t < terms.size(); ++t) {
      const std::string& term = terms[t];
      if (term.empty() || at + term.size() > text.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < term.size() && same; ++i) same = Upper(text[at + i]) == Upper(term[i]);
      if (same) all.push_back({at, t});
    }
  return all;
}

Occurrences Matched(const std::vector<std::string>& terms, const std::string& text) {
  Collect c;
  TermMatcher(terms).Scan(text.data(), text.size(), c);
  // Occurrences at one position may come in any order.
  std::stable_sort(c.Seen.begin(), c.Seen.end());
  return c.Seen;
}

TEST(TermMatcher, CaseOfLettersOnly) {
  const struct {
    std::vector<std::string> Terms;
    std::string Text;
    Occurrences Expected;
  } cases[] = {
      {{"ZIP"}, "zip Zip ZIP zIp", {{0, 0}, {4, 0}, {8, 0}, {12, 0}}},
      {{"\xc4"}, "\xe4\xc4", {{1, 0}}},              // no case beyond ASCII
      {{"@"}, "`@", {{1, 0}}},                       // nor between @ and `
      {{"AA"}, "aaaa", {{0, 0}, {1, 0}, {2, 0}}},    // overlapping
      {{"", "X"}, "x", {{0, 1}}},                    // the empty term is not looked for
      {{"LONGER THAN THE TEXT"}, "longer", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Matched(c.Terms, c.Text), c.Expected) << c.Text;
}

TEST(TermMatcher, RandomTermsAndTextsAsASubstringSearch) {
  std::mt19937 random(5);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string alphabet("jqJQ.\xe4\xc4 \0", 9);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    for (int n = below(300); n > 0; --n) text += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
    std::vector<std::string> terms;
    // A few terms take the compared-bytes path, many the hashed one, over
    // short and over longer terms (a wider window).
    const bool longTerms = round % 3 == 2;
    for (int n = 1 + below(round % 3 == 0 ? 4 : 40); n > 0; --n) {
      std::string t;
      for (int len = longTerms ? 4 + below(5) : below(7); len > 0; --len)
        t += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
      terms.push_back(t);
    }
    const Occurrences all = Naive(terms, text);
    ASSERT_EQ(Matched(terms, text), all) << "round " << round;
    // The first occurrence alone, as used to pass over quiet stretches.
    ASSERT_EQ(TermMatcher(terms).FirstAt(text.data(), text.size()), all.empty() ? text.size() : all.front().first)
        << "round " << round;
  }
}

}  // namespace
}  // namespace zlx::test
