// The term matcher. A few terms: each term's first and last byte, letters
// folded, compared sixteen positions at a time; every position where both
// agree is checked in full. More terms: a window that skips over the text
// by a table of its last two bytes. Both pass over the bytes once.
#include "service/term_matcher.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zlx {

namespace {

// Gives the same result as kFold in the header. The two must stay alike, since terms folded here
// are looked up by blocks that BlockAt folds through kFold.
unsigned char UpperByte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace


// An empty term is dropped but still uses up its number, so an index into terms_ can differ from
// the Id. Masks and endings_ hold the index; Report turns it into the Id.
TermMatcher::TermMatcher(const std::vector<std::string>& terms) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].empty()) continue;
    std::string folded = terms[i];
    for (char& c : folded) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    terms_.push_back({static_cast<unsigned>(i), std::move(folded)});
    longest_ = std::max(longest_, terms[i].size());
  }
  // One or two terms are compared directly, and five or more take the window. Three or four take
  // it only when the shortest has at least four bytes.
  std::size_t shortest = longest_;
  for (const Term& t : terms_) shortest = std::min(shortest, t.Folded.size());
  // The window skips little over short terms: there a few terms are better
  // compared byte for byte.
  hashed_ = terms_.size() > kFewTerms || (terms_.size() > 2 && shortest >= 4);
  if (!hashed_) return;
  window_ = terms_.front().Folded.size();
  for (const Term& t : terms_) window_ = std::min(window_, t.Folded.size());
  // A term of one byte leaves a window of one, with no room for a pair.
  blockBytes_ = window_ >= 2 ? 2 : 1;
  // The step for a block found in no first window. With a window of 5 and pairs this is 4, which
  // puts the new start on the pair's second byte. The cap of 255 fits the step into a byte; a
  // shorter step costs time but misses nothing.
  const std::size_t farthest = window_ - blockBytes_ + 1;
  shift_.assign(std::size_t{1} << (8 * blockBytes_), static_cast<unsigned char>(std::min<std::size_t>(farthest, 255)));
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    const unsigned char* head = reinterpret_cast<const unsigned char*>(terms_[i].Folded.data());
    // For ABCDE and a window of 5, AB gets 3, BC 2, CD 1 and DE 0. The smallest distance over all
    // terms wins, so no step can jump over a term.
    for (std::size_t end = blockBytes_ - 1; end < window_; ++end) {
      const uint32_t block = BlockAt(head + end);
      const std::size_t distance = window_ - 1 - end;
      if (distance < shift_[block]) shift_[block] = static_cast<unsigned char>(distance);
      // A shift is 0 exactly for the blocks entered here, so endings_.at finds an entry for every
      // window end reported.
      if (distance == 0) endings_[block].push_back(static_cast<uint32_t>(i));
    }
  }
  if (blockBytes_ == 2) {
    rawShift_.resize(std::size_t{1} << 16);
    // Folding is done here once per pair, so the walk looks up raw bytes. The low byte is the
    // earlier one, as in pairAt.
    for (uint32_t pair = 0; pair < (1u << 16); ++pair) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(pair & 0xff), static_cast<unsigned char>(pair >> 8)};
      rawShift_[pair] = shift_[BlockAt(bytes + 1)];
    }
  }
}

void TermMatcher::WindowEnds(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size,
                             std::vector<uint32_t>& ends) const {
  const std::size_t window = window_;
  // No window ends before window - 1, which also keeps pairAt from reading before the text.
  std::size_t first = std::max(from, window - 1);
  if (first >= to || size < window) return;
  if (blockBytes_ == 1) {
    // With a window of one byte the shift is 0 or 1, so every byte is visited.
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
    // With first 1 and to 101, the walks start at 1, 26, 51 and 76.
    at[w] = first + (to - first) * w / kWalks;
    stop[w] = first + (to - first) * (w + 1) / kWalks;
    found_[w].clear();
  }
  bool running = true;
  // Bounds are tested once a round, after every walk has stepped. That holds because each walk
  // starts below to, and a new round begins only while all are inside their stretches.
  while (running) {
    for (std::size_t w = 0; w < kWalks; ++w) {
      const unsigned char s = table[pairAt(at[w])];
      if (!s) found_[w].push_back(static_cast<uint32_t>(at[w]));
      at[w] += s ? s : 1;
    }
    for (std::size_t w = 0; w < kWalks; ++w) running = running && at[w] < stop[w];
  }
  // Taking the walks in order keeps ends ascending, which FirstAt needs to return the lowest
  // start.
  for (std::size_t w = 0; w < kWalks; ++w) {
    // A walk that stopped early walks its own stretch to the end; one that
    // ran past it has taken a window that belongs to the next.
    while (at[w] < stop[w]) {
      const unsigned char s = table[pairAt(at[w])];
      if (!s) found_[w].push_back(static_cast<uint32_t>(at[w]));
      at[w] += s ? s : 1;
    }
    // A range of fewer than four positions leaves some stretches empty, yet the first round looks
    // one up for each. Dropping ends at or past stop keeps them from being reported twice.
    for (uint32_t end : found_[w])
      if (end < stop[w]) ends.push_back(end);
  }
}

std::size_t TermMatcher::FirstAt(const char* data, std::size_t size) const {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(data);
  if (terms_.empty() || size == 0) return size;
  if (!hashed_) {
    uint32_t masks[kFewTerms];
    for (std::size_t at = 0; (at = NextBlock(text, size, at, masks)) < size; at += kBlock) {
      uint32_t any = 0;
      for (std::size_t i = 0; i < terms_.size(); ++i) any |= masks[i];
      // Takes the lowest bit first: for binary 10100, bit is 100 and position is at + 2, then
      // 10000 remains.
      for (; any; any &= any - 1) {
        const uint32_t bit = any & (0u - any);
        const std::size_t position = at + static_cast<std::size_t>(__builtin_ctz(any));
        for (std::size_t i = 0; i < terms_.size(); ++i)
          if ((masks[i] & bit) && position + terms_[i].Folded.size() <= size && OccursAt(i, text + position))
            return position;
      }
    }
    return size;
  }
  // The buffer is shared, mutable state kept between calls, as is found_. Calls on one matcher
  // must not overlap on this path.
  std::vector<uint32_t>& ends = ends_;
  for (std::size_t from = 0; from < size; from += kStretch) {
    const std::size_t to = std::min(size, from + kStretch);
    ends.clear();
    WindowEnds(text, from, to, size, ends);
    for (uint32_t end : ends) {
      const std::size_t at = end + 1 - window_;
      for (uint32_t term : endings_.at(BlockAt(text + end)))
        if (at + terms_[term].Folded.size() <= size && OccursAt(term, text + at)) return at;
    }
  }
  return size;
}

bool TermMatcher::OccursAt(std::size_t term, const unsigned char* text) const {
  const std::string& t = terms_[term].Folded;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (UpperByte(text[i]) != static_cast<unsigned char>(t[i])) return false;
  return true;
}

std::size_t TermMatcher::NextBlock(const unsigned char* text, std::size_t size, std::size_t at,
                                   uint32_t* masks) const {
#if defined(__SSE2__)
  // Setting this bit makes A and a equal, but also @ and the backquote. A mask therefore marks
  // only candidates, and OccursAt decides.
  const __m128i caseBit = _mm_set1_epi8(0x20);
  __m128i first[kFewTerms], last[kFewTerms];
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    first[i] = _mm_set1_epi8(static_cast<char>(terms_[i].Folded.front() | 0x20));
    last[i] = _mm_set1_epi8(static_cast<char>(terms_[i].Folded.back() | 0x20));
  }
  // The farthest load begins at at + longest_ - 1 and reads sixteen bytes, so this bound keeps it
  // within the text.
  for (; at + longest_ + kBlock <= size; at += kBlock) {
    const __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), caseBit);
    uint32_t any = 0;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      const std::size_t tail = terms_[i].Folded.size() - 1;
      const __m128i end = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + tail)), caseBit);
      const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(head, first[i]), _mm_cmpeq_epi8(end, last[i]));
      masks[i] = static_cast<uint32_t>(_mm_movemask_epi8(both));
      any |= masks[i];
    }
    if (any) return at;
  }
#endif
  if (at >= size) return size;
  const std::size_t positions = std::min(kBlock, size - at);
  // Five positions left give binary 11111. A term may run past the end from such a position, so
  // callers check its length before OccursAt.
  const uint32_t all = positions == 32 ? ~0u : (1u << positions) - 1;
  for (std::size_t i = 0; i < terms_.size(); ++i) masks[i] = all;
  return at;
}

}  // namespace zlx
