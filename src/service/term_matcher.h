// Finds every occurrence of a set of terms in raw bytes at once, ignoring the
// case of ASCII letters, in one pass over the bytes however many terms.
#pragma once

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

  // More terms: anchors, the first (up to four) bytes of a term with letters
  // folded, one bit filter per anchor length; a position is looked up only
  // where the filter of some length passes it.
  static constexpr int kClasses = 4;
  static constexpr unsigned kHashBits = 16;
  static uint32_t Fold(uint32_t word) { return word | 0x20202020u; }
  static uint32_t AnchorHash(uint32_t folded, int length) {
    const uint32_t masked = length == 4 ? folded : folded & ((1u << (8 * length)) - 1);
    return (masked * 0x9E3779B1u) >> (32 - kHashBits);
  }
  bool Passes(int cls, uint32_t hash) const { return (filter_[cls][hash >> 6] >> (hash & 63)) & 1; }

  template <typename Sink>
  void ScanHashed(const unsigned char* text, std::size_t size, Sink& sink) const {
    std::size_t at = 0;
    for (; at + 4 <= size; ++at) {
      uint32_t word;
      __builtin_memcpy(&word, text + at, 4);
      word = Fold(word);
      for (int cls = 0; cls < kClasses; ++cls) {
        if (!present_[cls]) continue;
        const uint32_t hash = AnchorHash(word, cls + 1);
        if (Passes(cls, hash)) Candidates(cls, hash, at, text, size, sink);
      }
    }
    // The last bytes, where no four-byte word is left.
    for (; at < size; ++at)
      for (std::size_t i = 0; i < terms_.size(); ++i) Report(i, at, text, size, sink);
  }

  template <typename Sink>
  void Candidates(int cls, uint32_t hash, std::size_t at, const unsigned char* text, std::size_t size,
                  Sink& sink) const {
    auto it = buckets_.find((static_cast<uint32_t>(cls) << kHashBits) | hash);
    if (it == buckets_.end()) return;
    for (uint32_t term : it->second) Report(term, at, text, size, sink);
  }

  std::vector<Term> terms_;
  std::size_t longest_ = 0;
  bool hashed_ = false;
  bool present_[kClasses] = {};
  std::vector<uint64_t> filter_[kClasses];
  std::unordered_map<uint32_t, std::vector<uint32_t>> buckets_;
};

}  // namespace zlx
