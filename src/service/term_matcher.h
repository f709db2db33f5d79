// Finds every occurrence of a set of terms in raw bytes at once, ignoring the
// case of ASCII letters, in one pass over the bytes however many terms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zlx {

class TermMatcher {
 public:
  // Term i is reported as i. Empty terms are not looked for.
  explicit TermMatcher(const std::vector<std::string>& terms);

  // Calls sink.Found(term, start) for every occurrence of a term, in order of
  // the start offset (occurrences at one offset in any order). An exception
  // thrown by the sink ends the scan.
  template <typename Sink>
  void Scan(const char* data, std::size_t size, Sink& sink) const {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(data);
    if (terms_.empty() || size == 0) return;
    if (hashed_) ScanHashed(text, size, sink);
    else ScanFew(text, size, sink);
  }

  // The start of the first occurrence of any term, or size when there is
  // none: lets a caller pass over bytes that cannot hold a hit.
  std::size_t FirstAt(const char* data, std::size_t size) const;

 private:
  struct Term {
    unsigned Id;
    std::string Folded;  // lower-case letters made upper case
  };

  // True when term occurs at text (the caller keeps it within the bytes).
  bool OccursAt(std::size_t term, const unsigned char* text) const;

  template <typename Sink>
  void Report(std::size_t term, std::size_t at, const unsigned char* text, std::size_t size, Sink& sink) const {
    const Term& t = terms_[term];
    if (at + t.Folded.size() <= size && OccursAt(term, text + at)) sink.Found(t.Id, at);
  }

  // Up to a few terms: the first and last byte of each compared sixteen
  // positions at a time.
  static constexpr std::size_t kFewTerms = 4;
  static constexpr std::size_t kBlock = 16;

  template <typename Sink>
  void ScanFew(const unsigned char* text, std::size_t size, Sink& sink) const {
    uint32_t masks[kFewTerms];
    for (std::size_t at = 0; (at = NextBlock(text, size, at, masks)) < size; at += kBlock) {
      // The candidates of this block in order of position.
      while (true) {
        uint32_t any = 0;
        for (std::size_t i = 0; i < terms_.size(); ++i) any |= masks[i];
        if (!any) break;
        const uint32_t bit = any & (0u - any);
        const std::size_t position = at + static_cast<std::size_t>(__builtin_ctz(any));
        for (std::size_t i = 0; i < terms_.size(); ++i)
          if (masks[i] & bit) {
            masks[i] &= ~bit;
            Report(i, position, text, size, sink);
          }
      }
    }
  }

  // The next block from at holding a candidate, with the candidate masks per
  // term; size when there is none. Near the end, where a whole block cannot
  // be compared, every position is a candidate of every term.
  std::size_t NextBlock(const unsigned char* text, std::size_t size, std::size_t at, uint32_t* masks) const;

  // More terms (Wu and Manber's multi-string search): a window as long as the
  // shortest term slides over the text,
  // as far at a time as its last two bytes (one when a term has one byte)
  // allow: the window moves on by the distance to the end of the nearest
  // place where those bytes stand in the first window-length bytes of a
  // term. Where that distance is 0, the terms ending their first window
  // there are checked. Rare terms let the window skip most bytes.
  template <typename Sink>
  void ScanHashed(const unsigned char* text, std::size_t size, Sink& sink) const {
    std::vector<uint32_t>& ends = ends_;
    for (std::size_t from = 0; from < size; from += kStretch) {
      const std::size_t to = std::min(size, from + kStretch);
      ends.clear();
      WindowEnds(text, from, to, size, ends);
      for (uint32_t end : ends) {
        const std::size_t at = end + 1 - window_;
        for (uint32_t term : endings_.at(BlockAt(text + end))) Report(term, at, text, size, sink);
      }
    }
  }

  // Where a window ending in [from, to) may hold the start of a term, in
  // order: four stretches walked side by side, so that the table lookups of
  // one do not wait for those of another.
  void WindowEnds(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size,
                  std::vector<uint32_t>& ends) const;
  uint32_t BlockAt(const unsigned char* end) const {
    return blockBytes_ == 2 ? (uint32_t{kFold[end[-1]]} << 8) | kFold[end[0]] : kFold[end[0]];
  }

  static constexpr std::size_t kStretch = 1 << 16;
  static constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return table;
  }();
  std::size_t window_ = 0;
  std::size_t blockBytes_ = 1;
  std::vector<unsigned char> shift_;      // by folded block
  std::vector<unsigned char> rawShift_;   // the same by the two bytes as they stand
  static constexpr std::size_t kWalks = 4;
  mutable std::vector<uint32_t> ends_, found_[kWalks];
  std::unordered_map<uint32_t, std::vector<uint32_t>> endings_;

  std::vector<Term> terms_;
  std::size_t longest_ = 0;
  bool hashed_ = false;
};

}  // namespace zlx
