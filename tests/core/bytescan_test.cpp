// The byte kernels at every vector level this processor has, the portable
// bodies among them, against the plainest reading of what each must give:
// over stretches of every length around the vector widths, with line ends
// at the stretch's edges, CRs without LF, CRs close together, Ctrl-Z and
// bytes from 128 up.
#include "core/bytescan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/vector_levels.h"

namespace zlx::test {
namespace {

class Bytescan : public AtEachVectorLevel {};

// The stretches the kernels are tried on: line-shaped text cut at every
// length up to a few vector widths, with CRs put at the edges and at the
// vector boundaries, alone, without their LF or two bytes before another;
// and random bytes drawn mostly from the ones the kernels look for.
std::vector<std::string> Stretches() {
  std::vector<std::string> out;
  const std::string line = "\x07NAME.ZIP\r\n\x08" "1234\r\n\x09" "930201\r\n\x0a" "a <b> & \"c\"\r\n";
  std::string lines;
  while (lines.size() < 300) lines += line;
  for (std::size_t n = 0; n <= 200; ++n) {
    out.push_back(lines.substr(0, n));
    for (std::size_t at : {std::size_t{0}, n - 1, n - 2, std::size_t{15}, std::size_t{16}, std::size_t{31},
                           std::size_t{32}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{127}}) {
      if (n == 0 || at >= n) continue;
      std::string letters(n, 'x');
      letters[at] = '\r';  // a CR without LF
      out.push_back(letters);
      if (at + 1 < n) letters[at + 1] = '\n';
      out.push_back(letters);  // a CR LF
      if (at + 2 < n) letters[at + 2] = '\r';
      out.push_back(letters);  // a CR two bytes before another
    }
  }
  std::mt19937 random(1993);
  const char kinds[] = {'\r', '\n', '\r', '\n', 26, 0, '\t', 31, '"', '<', '\\', 127, '\x80', '\xff', 'a', 'A'};
  for (int i = 0; i < 400; ++i) {
    std::string bytes(random() % 260, 'a');
    for (char& c : bytes)
      if (random() % 3 == 0) c = kinds[random() % sizeof kinds];
    out.push_back(bytes);
  }
  return out;
}

// The bytes of s in a buffer of whole 64-byte words, padded with letters.
std::string Padded(const std::string& s) {
  std::string padded = s;
  padded.resize((s.size() + 63) / 64 * 64 + 64, 'x');
  return padded;
}

std::vector<uint32_t> CrsOf(const std::string& s, std::size_t from, std::size_t to) {
  std::vector<uint32_t> crs;
  for (std::size_t i = from; i < to; ++i)
    if (s[i] == '\r') crs.push_back(static_cast<uint32_t>(i));
  return crs;
}

TEST_P(Bytescan, IndexCrsFindsEveryCrInOrder) {
  for (const std::string& s : Stretches()) {
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      if (from > s.size()) continue;
      std::vector<uint32_t> room(s.size() + 1);
      uint32_t* end = IndexCrs(s.data(), from, s.size(), room.data());
      EXPECT_EQ(std::vector<uint32_t>(room.data(), end), CrsOf(s, from, s.size())) << testing::PrintToString(s);
    }
  }
}

TEST_P(Bytescan, IndexLineEndsFindsTheCrsAndJudgesTheirLines) {
  for (const std::string& s : Stretches()) {
    // The stretch may stop short of the block's end, whose bytes still judge
    // the CRs before it.
    for (std::size_t to : {s.size(), s.size() > 2 ? s.size() - 2 : 0}) {
      std::vector<uint32_t> room(s.size() + kIndexSlack);
      uint32_t* out = room.data();
      const bool regular = IndexLineEnds(s.data(), 0, to, s.size(), out);
      const std::vector<uint32_t> crs = CrsOf(s, 0, to);
      bool expected = true;
      for (uint32_t cr : crs) {
        if (cr + 1 < s.size() && s[cr + 1] != '\n') expected = false;
        if (cr + 2 < s.size() && s[cr + 2] == '\r') expected = false;
      }
      EXPECT_EQ(std::vector<uint32_t>(room.data(), out), crs) << testing::PrintToString(s);
      EXPECT_EQ(regular, expected) << testing::PrintToString(s) << " to " << to;
    }
  }
}

TEST_P(Bytescan, MapCrsSetsABitForEachCr) {
  for (const std::string& s : Stretches()) {
    for (std::size_t from : {std::size_t{0}, std::size_t{5}}) {
      if (from > s.size()) continue;
      const std::size_t words = (s.size() - from + 63) / 64;
      std::vector<uint64_t> map(words + 1, 0), expected(words + 1, 0);
      MapCrs(s.data(), from, s.size(), map.data());
      for (uint32_t cr : CrsOf(s, from, s.size())) expected[(cr - from) / 64] |= uint64_t{1} << ((cr - from) % 64);
      EXPECT_EQ(map, expected) << testing::PrintToString(s);
    }
  }
}

TEST_P(Bytescan, MapLineBytesMapsCrsAndControlsUpToTheWordOfTheCtrlZ) {
  for (const std::string& s : Stretches()) {
    const std::string padded = Padded(s);
    const std::size_t words = padded.size() / 64;
    std::vector<uint64_t> crs(words, 0), controls(words, 0);
    const std::size_t stopped = MapLineBytes(padded.data(), 0, words, crs.data(), controls.data());
    std::size_t expectedStop = words;
    for (std::size_t w = 0; w < words && expectedStop == words; ++w) {
      uint64_t cr = 0, control = 0;
      for (std::size_t i = 0; i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(padded[w * 64 + i]);
        if (c == '\r') cr |= uint64_t{1} << i;
        if (c < 32 && c != '\t') control |= uint64_t{1} << i;
        if (c == 26) expectedStop = w;
      }
      EXPECT_EQ(crs[w], cr) << testing::PrintToString(s) << " word " << w;
      EXPECT_EQ(controls[w], control) << testing::PrintToString(s) << " word " << w;
    }
    EXPECT_EQ(stopped, expectedStop) << testing::PrintToString(s);
    for (char c : {'\r', '\x1a', ' '}) {
      uint64_t bits = 0;
      for (std::size_t i = 0; i < 64; ++i)
        if (padded[i] == c) bits |= uint64_t{1} << i;
      EXPECT_EQ(ByteBits(padded.data(), c), bits) << testing::PrintToString(s);
    }
  }
}

TEST_P(Bytescan, PastCrReachesJustPastTheWantedCr) {
  for (const std::string& s : Stretches()) {
    const std::vector<uint32_t> crs = CrsOf(s, 0, s.size());
    for (int before : {0, 5}) {
      for (int wanted = before + 1; wanted <= before + static_cast<int>(crs.size()) + 1; ++wanted) {
        int found = before;
        const std::size_t past = PastCr(s, wanted, found);
        const std::size_t nth = static_cast<std::size_t>(wanted - before - 1);
        if (nth < crs.size()) {
          EXPECT_EQ(past, crs[nth] + std::size_t{1}) << testing::PrintToString(s) << " wanted " << wanted;
          EXPECT_EQ(found, wanted);
        } else {
          EXPECT_EQ(past, s.size()) << testing::PrintToString(s) << " wanted " << wanted;
          EXPECT_EQ(found, before + static_cast<int>(crs.size()));
        }
      }
    }
  }
}

TEST_P(Bytescan, ValueEndStopsAtCrOrCtrlZAndTellsOfMarkedBytesBefore) {
  const ValueEndFinder valueEnd;  // made at the level of the test
  for (const std::string& s : Stretches()) {
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      if (from > s.size()) continue;
      std::size_t end = from;
      while (end < s.size() && s[end] != '\r' && s[end] != 26) ++end;
      bool marked = false;
      for (std::size_t i = from; i < end; ++i) marked = marked || IsMarkedByte(static_cast<unsigned char>(s[i]));
      bool special = false;
      EXPECT_EQ(valueEnd(s.data() + from, s.data() + s.size(), special) - s.data(), static_cast<long>(end))
          << testing::PrintToString(s);
      EXPECT_EQ(special, marked) << testing::PrintToString(s);
      bool already = true;  // a special already told is never taken back
      valueEnd(s.data() + from, s.data() + s.size(), already);
      EXPECT_TRUE(already);
    }
  }
}

TEST_P(Bytescan, FirstControlByteIsTheFirstBelow32) {
  for (const std::string& s : Stretches()) {
    std::size_t first = 0;
    while (first < s.size() && static_cast<unsigned char>(s[first]) >= 32) ++first;
    EXPECT_EQ(FirstControlByte(s), first) << testing::PrintToString(s);
  }
}

TEST_P(Bytescan, FirstUnplainByteIsTheFirstTheTableDoesNotKeep) {
  // A code page that writes printable ASCII as itself but for three marks,
  // and a tab and one byte from 128 up as themselves too.
  bool plain[256] = {};
  for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '<' && b != '&' && b != '"';
  plain[static_cast<unsigned char>('\t')] = plain[0xE9] = true;
  const char odd[kOddBytes] = {'<', '&', '"', '\0', '\0', '\0'};
  std::vector<std::string> stretches = Stretches();
  stretches.push_back(std::string(40, 'x') + "\xe9\t" + std::string(20, 'y') + "&");
  for (const std::string& s : stretches) {
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
      if (from > s.size()) continue;
      std::size_t first = from;
      while (first < s.size() && plain[static_cast<unsigned char>(s[first])]) ++first;
      EXPECT_EQ(FirstUnplainByte(s, from, plain, odd), first) << testing::PrintToString(s) << " from " << from;
    }
  }
}

ZLX_AT_EACH_VECTOR_LEVEL(Bytescan);

}  // namespace
}  // namespace zlx::test
