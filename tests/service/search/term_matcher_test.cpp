// The term matcher against a plain substring search: every occurrence of
// every term, ASCII letters without regard to case, in order of position.
#include "service/search/term_matcher.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "reference/probes.h"
#include "support/vector_levels.h"

namespace zlx::test {
namespace {

class TermMatcherAt : public AtEachVectorLevel {};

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

TEST_P(TermMatcherAt, CaseOfLettersOnly) {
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

TEST_P(TermMatcherAt, RandomTermsAndTextsAsASubstringSearch) {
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

// Sets of 1 to 300 terms over texts of list-like bytes with the terms planted
// in them, in both cases: rare letters (the places filter where the CPU has
// AVX2), common ones (the skipping window, or up to 32 of them the lookup by
// halves), a few terms (the rarest bytes compared), terms of one byte, terms
// sharing their first bytes, terms that differ from the text only where
// folding bit 5 would make @ of ` or [ of {.
TEST_P(TermMatcherAt, SetsOfUpTo300TermsAsASubstringSearch) {
  std::mt19937 random(13);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string rare = "qxzjQXZJ@[`{^~", common = "etaoinsETAOINS .-", high = "\xe4\xc4\x80\xff";
  std::map<TermMatcherProbe::Filter, int> kinds;
  for (int round = 0; round < 240; ++round) {
    const std::string& letters = round % 3 == 1 ? common : rare;
    auto pick = [&](const std::string& from) { return from[below(from.size())]; };
    std::vector<std::string> terms;
    const std::size_t count = round % 4 == 0 ? 1 + below(4) : round % 4 == 1 ? 1 + below(300) : 5 + below(60);
    const std::string prefix = round % 5 == 0 ? std::string(1, pick(letters)) + pick(letters) : "";
    const std::size_t shortest = round % 7 == 0 ? 1 : 3 + below(6);
    for (std::size_t n = 0; n < count; ++n) {
      std::string t = prefix;
      for (std::size_t len = shortest + below(6); t.size() < len;) t += below(10) == 0 ? pick(high) : pick(letters);
      terms.push_back(t);
    }
    // A text of common bytes and line ends with the terms planted in it,
    // their letters in either case, sometimes cut by the end of the text.
    std::string text;
    const std::size_t size = 1 + below(2500);
    while (text.size() < size) {
      if (below(40) == 0) {
        std::string t = terms[below(terms.size())];
        for (char& c : t)
          if (below(2) && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = static_cast<char>(c ^ 0x20);
        // or the byte bit 5 away, which must not match unless a letter
        if (below(4) == 0 && !t.empty()) t[below(t.size())] ^= 0x20;
        text += t;
      } else {
        text += below(30) == 0 ? '\r' : below(8) == 0 ? pick(letters) : pick(common);
      }
    }
    text.resize(size);
    const TermMatcher matcher(terms);
    ++kinds[TermMatcherProbe::Kind(matcher)];
    const Occurrences all = Naive(terms, text);
    ASSERT_EQ(Matched(terms, text), all) << "round " << round;
    ASSERT_EQ(matcher.FirstAt(text.data(), text.size()), all.empty() ? text.size() : all.front().first)
        << "round " << round;
  }
  // Every way of finding candidates was taken (the places and the halves
  // filters need AVX2).
  EXPECT_GT(kinds[TermMatcherProbe::Filter::Probes], 0);
  EXPECT_GT(kinds[TermMatcherProbe::Filter::Window], 0);
  if (WidestVectors() >= VectorLevel::Avx2) {
    EXPECT_GT(kinds[TermMatcherProbe::Filter::Places], 0);
    EXPECT_GT(kinds[TermMatcherProbe::Filter::Nibbles], 0);
  }
}

ZLX_AT_EACH_VECTOR_LEVEL(TermMatcherAt);

}  // namespace
}  // namespace zlx::test
