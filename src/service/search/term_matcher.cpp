// The term matcher. A few terms: the two bytes of each term rarest in list
// text, letters folded, compared 16 or 32 positions at a time; every position
// where both agree is checked in full. More terms: a vector test of the
// places of the terms' bytes where the terms are rare and the CPU has AVX2,
// a lookup of the first bytes of up to 32 terms by their halves where they
// are not, else a window that skips over the text by a table of its last two
// bytes. All pass over the bytes once.
#include "service/search/term_matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/vectors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zlx {

namespace {

unsigned char UpperByte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// About how often each byte stands in the text of file lists: lower-case
// English letters in descriptions, some capitals and digits in names, blanks,
// punctuation, line ends. Only used to judge how much a filter lets pass.
double ListTextShare(unsigned char c) {
  static constexpr double kLetters[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0, 0.15, 0.77, 4.0, 2.4,
                                          6.7, 7.5, 1.9, 0.1, 6.0, 6.3, 9.1, 2.8, 1.0, 2.4, 0.15, 2.0, 0.07};
  if (c >= 'a' && c <= 'z') return 0.62 * kLetters[c - 'a'] / 100;
  if (c >= 'A' && c <= 'Z') return 0.10 * kLetters[c - 'A'] / 100;
  if (c >= '0' && c <= '9') return 0.06 / 10;
  if (c == ' ') return 0.13;
  if (c == '\r' || c == '\n') return 0.04;
  if (c == '.' || c == ',' || c == '-' || c == '_' || c == '(' || c == ')' || c == '[' || c == ']') return 0.04 / 8;
  return c < 128 ? 0.005 / 128 : 0.005 / 128;
}

// The two places of a term whose bytes are rarest in list text (the same
// place twice for a term of one byte).
double Share(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? ListTextShare(c) + ListTextShare(static_cast<unsigned char>(c + 32)) : ListTextShare(c);
}

#if defined(__x86_64__)
bool HaveWideVectors() { return WidestVectors() >= VectorLevel::Avx2; }
// The vector test for that many places (defined below).
template <int... Places>
TermMatcher::Passing PickPassing(std::size_t places, std::integer_sequence<int, Places...>);
#else
bool HaveWideVectors() { return false; }
#endif

}  // namespace


TermMatcher::TermMatcher(const std::vector<std::string>& terms) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].empty()) continue;
    std::string folded = terms[i];
    for (char& c : folded) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    terms_.push_back({static_cast<unsigned>(i), std::move(folded)});
    longest_ = std::max(longest_, terms[i].size());
  }
  std::size_t shortest = longest_;
  for (const Term& t : terms_) shortest = std::min(shortest, t.Folded.size());
  // The window skips little over short terms: there a few terms are better
  // compared byte for byte.
  hashed_ = terms_.size() > kFewTerms || (terms_.size() > 2 && shortest >= 4);
  if (!hashed_) {
    if (HaveWideVectors()) block_ = 32;
    for (std::size_t i = 0; i < terms_.size(); ++i) probes_[i] = ProbeFor(terms_[i].Folded);
    return;
  }
  window_ = terms_.front().Folded.size();
  for (const Term& t : terms_) window_ = std::min(window_, t.Folded.size());
  if (window_ >= 3 && HaveWideVectors()) {
    for (std::size_t j = 0; j < kPlaces; ++j) {
      const unsigned char bit = static_cast<unsigned char>(1u << j);
      if (j >= window_) {
        for (unsigned char& places : places_) places |= bit;
        continue;
      }
      for (const Term& t : terms_) places_[PlaceIndex(static_cast<unsigned char>(t.Folded[j]))] |= bit;
    }
    classed_ = PickPlaces() < kMostPassing;
    if (classed_) {
#if defined(__x86_64__)
      passing_ = PickPassing(placesUsed_, std::make_integer_sequence<int, kPlaces>());
#endif
      for (std::size_t i = 0; i < terms_.size(); ++i)
        starts_[StartAt(reinterpret_cast<const unsigned char*>(terms_[i].Folded.data()))].push_back(
            static_cast<uint32_t>(i));
      placeMasks_.resize(kChunk + 256);
      return;
    }
  }
  if (HaveWideVectors() && terms_.size() <= kNibbleMostTerms) {
    PutInBuckets();
    return;
  }
  blockBytes_ = window_ >= 2 ? 2 : 1;
  const std::size_t farthest = window_ - blockBytes_ + 1;
  shift_.assign(std::size_t{1} << (8 * blockBytes_), static_cast<unsigned char>(std::min<std::size_t>(farthest, 255)));
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    const unsigned char* head = reinterpret_cast<const unsigned char*>(terms_[i].Folded.data());
    for (std::size_t end = blockBytes_ - 1; end < window_; ++end) {
      const uint32_t block = BlockAt(head + end);
      const std::size_t distance = window_ - 1 - end;
      if (distance < shift_[block]) shift_[block] = static_cast<unsigned char>(distance);
      if (distance == 0) endings_[block].push_back(static_cast<uint32_t>(i));
    }
  }
  if (blockBytes_ == 2) {
    rawShift_.resize(std::size_t{1} << 16);
    for (uint32_t pair = 0; pair < (1u << 16); ++pair) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(pair & 0xff), static_cast<unsigned char>(pair >> 8)};
      rawShift_[pair] = shift_[BlockAt(bytes + 1)];
    }
  }
}

void TermMatcher::WindowEnds(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size,
                             std::vector<uint32_t>& ends) const {
  const std::size_t window = window_;
  std::size_t first = std::max(from, window - 1);
  if (first >= to || size < window) return;
  if (blockBytes_ == 1) {
    for (std::size_t end = first; end < to;) {
      const unsigned char s = shift_[kFold[text[end]]];
      if (!s) ends.push_back(static_cast<uint32_t>(end++));
      else end += s;
    }
    return;
  }
  // The two bytes ending at end, read as one little-endian word.
  const unsigned char* table = rawShift_.data();
  auto pairAt = [text](std::size_t end) { return uint32_t{text[end - 1]} | (uint32_t{text[end]} << 8); };
  // Each stretch has its own walk, all taken a step at a time in turn.
  std::size_t at[kWalks], stop[kWalks];
  for (std::size_t w = 0; w < kWalks; ++w) {
    at[w] = first + (to - first) * w / kWalks;
    stop[w] = first + (to - first) * (w + 1) / kWalks;
    found_[w].clear();
  }
  bool running = true;
  while (running) {
    for (std::size_t w = 0; w < kWalks; ++w) {
      const unsigned char s = table[pairAt(at[w])];
      if (!s) found_[w].push_back(static_cast<uint32_t>(at[w]));
      at[w] += s ? s : 1;
    }
    for (std::size_t w = 0; w < kWalks; ++w) running = running && at[w] < stop[w];
  }
  for (std::size_t w = 0; w < kWalks; ++w) {
    // A walk that stopped early walks its own stretch to the end; one that
    // ran past it has taken a window that belongs to the next.
    while (at[w] < stop[w]) {
      const unsigned char s = table[pairAt(at[w])];
      if (!s) found_[w].push_back(static_cast<uint32_t>(at[w]));
      at[w] += s ? s : 1;
    }
    for (uint32_t end : found_[w])
      if (end < stop[w]) ends.push_back(end);
  }
}

std::size_t TermMatcher::FirstAt(const char* data, std::size_t size) const {
  // The scan itself, stopped at its first occurrence: occurrences come in
  // order of their start.
  struct First {
    std::size_t At;
    bool Found(std::size_t, std::size_t at) {
      At = at;
      return false;
    }
  } first{size};
  Scan(data, size, first);
  return first.At;
}

bool TermMatcher::OccursAt(std::size_t term, const unsigned char* text) const {
  const std::string& t = terms_[term].Folded;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (UpperByte(text[i]) != static_cast<unsigned char>(t[i])) return false;
  return true;
}

TermMatcher::Probe TermMatcher::ProbeFor(const std::string& folded) {
  std::size_t first = 0, second = folded.size() - 1;
  if (folded.size() > 2) {
    std::vector<std::size_t> places(folded.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    std::stable_sort(places.begin(), places.end(), [&](std::size_t x, std::size_t y) {
      return Share(static_cast<unsigned char>(folded[x])) < Share(static_cast<unsigned char>(folded[y]));
    });
    first = std::min(places[0], places[1]);
    second = std::max(places[0], places[1]);
  }
  return Probe{first, second, static_cast<unsigned char>(folded[first] | 0x20),
               static_cast<unsigned char>(folded[second] | 0x20)};
}

#if defined(__x86_64__)
// NextBlock 32 positions a step.
__attribute__((target("avx2"))) std::size_t TermMatcher::NextBlockWide(const unsigned char* text, std::size_t size,
                                                                        std::size_t at, std::size_t longest,
                                                                        const Probe* probe, std::size_t count,
                                                                        uint32_t* masks) {
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  __m256i first[4], second[4];
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = _mm256_set1_epi8(static_cast<char>(probe[i].FirstByte));
    second[i] = _mm256_set1_epi8(static_cast<char>(probe[i].SecondByte));
  }
  if (count == 1) {
    // One term, the common request: its places held in registers, and two
    // steps a turn with one test, as most turns hold no candidate.
    const unsigned char* firstPlace = text + probe[0].First;
    const unsigned char* secondPlace = text + probe[0].Second;
    auto step = [&](std::size_t from) __attribute__((target("avx2"))) {
      const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstPlace + from)), caseBit);
      const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(secondPlace + from)), caseBit);
      return static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first[0]), _mm256_cmpeq_epi8(b, second[0]))));
    };
    for (; at + longest + 64 <= size; at += 64) {
      const uint32_t low = step(at), high = step(at + 32);
      if (low | high) {
        masks[0] = low ? low : high;
        return low ? at : at + 32;
      }
    }
  }
  for (; at + longest + 32 <= size; at += 32) {
    uint32_t any = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const __m256i a = _mm256_or_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + probe[i].First)), caseBit);
      const __m256i b = _mm256_or_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + probe[i].Second)), caseBit);
      masks[i] = static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first[i]), _mm256_cmpeq_epi8(b, second[i]))));
      any |= masks[i];
    }
    if (any) return at;
  }
  return at;
}

#endif

std::size_t TermMatcher::NextBlock(const unsigned char* text, std::size_t size, std::size_t at,
                                   uint32_t* masks) const {
#if defined(__x86_64__)
  if (block_ == 32) {
    at = NextBlockWide(text, size, at, longest_, probes_, terms_.size(), masks);
    if (at + longest_ + block_ <= size) return at;
  }
#endif
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  __m128i first[kFewTerms], second[kFewTerms];
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    first[i] = _mm_set1_epi8(static_cast<char>(probes_[i].FirstByte));
    second[i] = _mm_set1_epi8(static_cast<char>(probes_[i].SecondByte));
  }
  for (; block_ == 16 && at + longest_ + block_ <= size; at += block_) {
    uint32_t any = 0;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probes_[i].First)), caseBit);
      const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probes_[i].Second)), caseBit);
      masks[i] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first[i]), _mm_cmpeq_epi8(b, second[i]))));
      any |= masks[i];
    }
    if (any) return at;
  }
#endif
  if (at >= size) return size;
  const std::size_t positions = std::min(block_, size - at);
  const uint32_t all = positions == 32 ? ~0u : (1u << positions) - 1;
  for (std::size_t i = 0; i < terms_.size(); ++i) masks[i] = all;
  return at;
}

}  // namespace zlx

namespace zlx {

double TermMatcher::PickPlaces() {
  double rate = 1;
  placesUsed_ = std::min(window_, kPlaces);
  for (std::size_t j = 0; j < std::min(window_, kPlaces); ++j) {
    double share = 0;
    for (int c = 0; c < 256; ++c)
      if (places_[PlaceIndex(static_cast<unsigned char>(c))] & (1u << j))
        share += ListTextShare(static_cast<unsigned char>(c));
    rate *= std::min(share, 1.0);
    // Each place costs as much as the one before; the ones after it are
    // not looked at once few positions pass.
    if (rate < kFewPassing) {
      placesUsed_ = j + 1;
      break;
    }
  }
  return rate;
}

#if defined(__x86_64__)
namespace {

// Entry idx (0 to 31) of a table of 32 held as two halves in each lane.
__attribute__((target("avx2"))) inline __m256i Lookup32(__m256i low, __m256i high, __m256i idx) {
  const __m256i a = _mm256_shuffle_epi8(low, idx), b = _mm256_shuffle_epi8(high, idx);
  // Bit 4 of each byte moved to bit 7 picks the half.
  return _mm256_blendv_epi8(a, b, _mm256_slli_epi16(idx, 3));
}

// The places of bytes 0 to 127 by the two halves of the table that hold
// them (0 to 63 for 0 to 31 and 32 to 63, 32 to 63 for 64 to 127, bit 5
// left out); bytes from 128 up pass everywhere.
template <int Places>
__attribute__((target("avx2"))) void PassingPositions(const unsigned char* text, std::size_t from, std::size_t to,
                                                      std::size_t size, const unsigned char* places,
                                                      unsigned char* masks, std::vector<uint32_t>& out) {
  const unsigned char* others = places;
  const unsigned char* letters = places + 32;
  const __m256i lettersLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(letters)));
  const __m256i lettersHigh =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(letters + 16)));
  const __m256i othersLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(others)));
  const __m256i othersHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(others + 16)));
  const __m256i fold = _mm256_set1_epi8(static_cast<char>(0xdf)), low5 = _mm256_set1_epi8(0x1f);
  const __m256i rangeBits = _mm256_set1_epi8(static_cast<char>(0xc0)), letterRange = _mm256_set1_epi8(0x40);
  const __m256i all = _mm256_set1_epi8(static_cast<char>(0xff));
  // The places of every byte a position of [from, to) looks at.
  const std::size_t need = std::min(size, to + Places - 1) - from;
  std::size_t k = 0;
  for (; k + 32 <= need; k += 32) {
    const __m256i key = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + from + k)), fold);
    const __m256i idx = _mm256_and_si256(key, low5), range = _mm256_and_si256(key, rangeBits);
    const __m256i isLetter = _mm256_cmpeq_epi8(range, letterRange);
    const __m256i isOther = _mm256_cmpeq_epi8(range, _mm256_setzero_si256());
    __m256i places = _mm256_and_si256(Lookup32(lettersLow, lettersHigh, idx), isLetter);
    places = _mm256_or_si256(places, _mm256_and_si256(Lookup32(othersLow, othersHigh, idx), isOther));
    places = _mm256_or_si256(places, _mm256_andnot_si256(_mm256_or_si256(isLetter, isOther), all));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(masks + k), places);
  }
  for (; k < need; ++k) masks[k] = places[(text[from + k] & 0x1fu) | ((text[from + k] >> 1) & 0x60u)];
  std::memset(masks + need, 0xff, 64);
  // A position passes where the byte j places on holds bit j, for all j.
  const std::size_t positions = to - from;
  __m256i bit[8];
  for (int j = 0; j < 8; ++j) bit[j] = _mm256_set1_epi8(static_cast<char>(1 << j));
  const __m256i unchecked = _mm256_set1_epi8(static_cast<char>(0xff << Places));
  for (k = 0; k < positions; k += 32) {
    __m256i passed = _mm256_setzero_si256();
    for (int j = 0; j < Places; ++j)
      passed = _mm256_or_si256(passed, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + k + j)), bit[j]));
    passed = _mm256_or_si256(passed, unchecked);
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(passed, all)));
    if (positions - k < 32) bits &= (1u << (positions - k)) - 1;
    for (; bits; bits &= bits - 1) out.push_back(static_cast<uint32_t>(from + k + static_cast<std::size_t>(__builtin_ctz(bits))));
  }
}

template <int... Places>
TermMatcher::Passing PickPassing(std::size_t places, std::integer_sequence<int, Places...>) {
  static constexpr TermMatcher::Passing kWide[] = {PassingPositions<Places + 1>...};
  return kWide[places - 1];
}

}  // namespace
#endif

// Terms with the same first bytes share a bucket, so that a bucket admits
// few other bytes: the terms are sorted by those bytes and cut into eight runs.
void TermMatcher::PutInBuckets() {
  nibbled_ = true;
  nibblePlaces_ = std::min(kNibblePlaces, window_);
  std::vector<uint32_t> order(terms_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return terms_[x].Folded.compare(0, nibblePlaces_, terms_[y].Folded, 0, nibblePlaces_) < 0;
  });
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::size_t bucket = r * kBuckets / order.size();
    bucketTerms_[bucket].push_back(order[r]);
    const unsigned char bit = static_cast<unsigned char>(1u << bucket);
    for (std::size_t j = 0; j < nibblePlaces_; ++j) {
      const unsigned char c = static_cast<unsigned char>(terms_[order[r]].Folded[j]);
      for (unsigned char v : {c, c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c}) {
        lowHalves_[j][v & 15] |= bit;
        highHalves_[j][v >> 4] |= bit;
      }
    }
  }
}

namespace {

// The buckets whose terms may start at text (places bytes looked up).
inline uint32_t NibbleBuckets(const unsigned char* text, std::size_t places, const unsigned char (*low)[16],
                              const unsigned char (*high)[16]) {
  uint32_t buckets = 0xff;
  for (std::size_t j = 0; j < places; ++j) buckets &= low[j][text[j] & 15] & high[j][text[j] >> 4];
  return buckets;
}

}  // namespace

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t TermMatcher::NibblesWide(const unsigned char* text, std::size_t from,
                                                                     std::size_t to, std::size_t size,
                                                                     std::size_t places, const unsigned char (*low)[16],
                                                                     const unsigned char (*high)[16],
                                                                     std::vector<NibbleHit>& out) {
  const __m256i halfMask = _mm256_set1_epi8(0x0f);
  __m256i lows[3], highs[3];
  for (std::size_t j = 0; j < places; ++j) {
    lows[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low[j])));
    highs[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high[j])));
  }
  std::size_t p = from;
  for (; p + 32 <= to && p + 32 + places - 1 <= size; p += 32) {
    __m256i kept = _mm256_set1_epi8(static_cast<char>(0xff));
    for (std::size_t j = 0; j < places; ++j) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + p + j));
      const __m256i lowHalf = _mm256_and_si256(bytes, halfMask);
      const __m256i highHalf = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask);
      kept = _mm256_and_si256(kept, _mm256_and_si256(_mm256_shuffle_epi8(lows[j], lowHalf),
                                                     _mm256_shuffle_epi8(highs[j], highHalf)));
    }
    uint32_t any = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(kept, _mm256_setzero_si256())));
    if (!any) continue;
    alignas(32) unsigned char kepts[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(kepts), kept);
    for (; any; any &= any - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(any));
      out.push_back({static_cast<uint32_t>(p + k), kepts[k]});
    }
  }
  return p;
}
#endif

void TermMatcher::NibbleCandidates(const unsigned char* text, std::size_t from, std::size_t to,
                                   std::size_t size) const {
  std::size_t p = from;
#if defined(__x86_64__)
  p = NibblesWide(text, from, to, size, nibblePlaces_, lowHalves_, highHalves_, nibbleHits_);
#endif
  // The last positions, one at a time.
  for (; p < to; ++p)
    if (const uint32_t buckets = NibbleBuckets(text + p, nibblePlaces_, lowHalves_, highHalves_))
      nibbleHits_.push_back({static_cast<uint32_t>(p), buckets});
}

void TermMatcher::ClassCandidates(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size) const {
#if defined(__x86_64__)
  passing_(text, from, to, size, places_, placeMasks_.data(), candidates_);
#else
  (void)text, (void)size;
  for (std::size_t at = from; at < to; ++at) candidates_.push_back(static_cast<uint32_t>(at));
#endif
}

}  // namespace zlx
