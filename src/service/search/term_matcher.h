// Finds every occurrence of a set of terms in raw bytes at once, ignoring the
// case of ASCII letters, in one pass over the bytes however many terms.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zlx {

class TermMatcher {
 public:
  // Term i is reported as i. Empty terms are not looked for.
  explicit TermMatcher(const std::vector<std::string>& terms);

  // Calls sink.Found(term, start) for every occurrence of a term, in order of
  // the start offset (occurrences at one offset in any order). A sink whose
  // Found returns false there, or throws, ends the scan.
  template <typename Sink>
  void Scan(const char* data, std::size_t size, Sink& sink) const {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(data);
    if (terms_.empty() || size == 0) return;
    if (classed_) ScanClassed(text, size, sink);
    else if (nibbled_) ScanNibbles(text, size, sink);
    else if (hashed_) ScanHashed(text, size, sink);
    else ScanFew(text, size, sink);
  }

  // The start of the first occurrence of any term, or size when there is
  // none: lets a caller pass over bytes that cannot hold a hit.
  std::size_t FirstAt(const char* data, std::size_t size) const;

 private:
  friend struct TermMatcherProbe;  // the test kit's look at the filter chosen

  struct Term {
    unsigned Id;
    std::string Folded;  // lower-case letters made upper case
  };

  // True when term occurs at text (the caller keeps it within the bytes).
  bool OccursAt(std::size_t term, const unsigned char* text) const;

  // False when the sink stops the scan; for a sink that never stops, always
  // true, and the compiler drops the test from the loops.
  template <typename Sink>
  bool Report(std::size_t term, std::size_t at, const unsigned char* text, std::size_t size, Sink& sink) const {
    const Term& t = terms_[term];
    if (at + t.Folded.size() > size || !OccursAt(term, text + at)) return true;
    if constexpr (std::is_same_v<decltype(sink.Found(t.Id, at)), bool>) {
      return sink.Found(t.Id, at);
    } else {
      sink.Found(t.Id, at);
      return true;
    }
  }

  // Up to a few terms: the two bytes of each that are rarest in list text
  // compared sixteen positions at a time, or 32 where the CPU has AVX2.
  static constexpr std::size_t kFewTerms = 4;
  struct Probe {
    std::size_t First, Second;            // offsets in the term
    unsigned char FirstByte, SecondByte;  // bit 5 set, as the text is compared
  };
  Probe probes_[kFewTerms] = {};
  static Probe ProbeFor(const std::string& folded);
  // NextBlock 32 positions a step (AVX2); stops where fewer remain.
  static std::size_t NextBlockWide(const unsigned char* text, std::size_t size, std::size_t at, std::size_t longest,
                                   const Probe* probe, std::size_t count, uint32_t* masks);
  std::size_t block_ = 16;  // positions compared a step

  template <typename Sink>
  void ScanFew(const unsigned char* text, std::size_t size, Sink& sink) const {
    uint32_t masks[kFewTerms];
    for (std::size_t at = 0; (at = NextBlock(text, size, at, masks)) < size; at += block_) {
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
            if (!Report(i, position, text, size, sink)) return;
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
        for (uint32_t term : endings_.at(BlockAt(text + end)))
          if (!Report(term, at, text, size, sink)) return;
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

  // Many terms whose first bytes are rare in list text, where the CPU has
  // AVX2: every position is tested, 32 at a time, for whether each of
  // its next few bytes (at most eight, at most the shortest term) is one
  // that some term has in that place; a byte's places are looked up in a
  // table, letters folded. A position that passes is checked against the
  // terms that open with its first two bytes. The skipping window can move
  // no further than the shortest term a step; this takes 32 bytes a step.
  template <typename Sink>
  void ScanClassed(const unsigned char* text, std::size_t size, Sink& sink) const {
    for (std::size_t from = 0; from + window_ <= size; from += kChunk) {
      const std::size_t to = std::min(from + kChunk, size - window_ + 1);
      candidates_.clear();
      ClassCandidates(text, from, to, size);
      for (uint32_t at : candidates_) {
        const auto starting = starts_.find(StartAt(text + at));
        if (starting == starts_.end()) continue;
        for (uint32_t term : starting->second)
          if (!Report(term, at, text, size, sink)) return;
      }
    }
  }
  // Fills candidates_ with the positions in [from, to) that pass; to is at
  // most size - window_ + 1.
  void ClassCandidates(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size) const;
  // The share of list text that would pass the test (which picks it over
  // the window), and how many places are tested: no more than make it rare.
  double PickPlaces();
  static uint32_t StartAt(const unsigned char* text) { return uint32_t{kFold[text[0]]} << 8 | kFold[text[1]]; }

  static constexpr std::size_t kChunk = 4096;
  static constexpr std::size_t kPlaces = 8;
  // Worth it where about one position in a thousand passes; where more do,
  // the window, which skips, does better.
  static constexpr double kMostPassing = 0.001;
  static constexpr double kFewPassing = 0.0001;
  std::size_t placesUsed_ = 0;

 public:
  using Passing = void (*)(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size,
                           const unsigned char* places, unsigned char* masks, std::vector<uint32_t>& out);

 private:
  Passing passing_ = nullptr;
  bool classed_ = false;
  // By a byte without bit 5 (the case of a letter), see PlaceIndex: bit j
  // says some term has such a byte in place j.
  alignas(64) unsigned char places_[128] = {};
  static unsigned PlaceIndex(unsigned char c) { return (c & 0x1fu) | ((c >> 1) & 0x60u); }
  std::unordered_map<uint32_t, std::vector<uint32_t>> starts_;
  mutable std::vector<unsigned char> placeMasks_;
  mutable std::vector<uint32_t> candidates_;

  // Up to 32 terms that are not rare, where the CPU has AVX2 (the skipping
  // window moves little over short common terms): the terms go into eight
  // buckets, and each of their first three bytes (fewer for a shorter
  // term), in either case, sets its bucket's bit in a table of 16 by the
  // byte's low half and in one by its high half. A position whose next
  // bytes keep a bucket's bit in every table may start a term of that
  // bucket; 32 positions are looked up at a time with byte shuffles.
  static constexpr std::size_t kBuckets = 8, kNibbleMostTerms = 32, kNibblePlaces = 3;
  struct NibbleHit {
    uint32_t At;
    uint32_t Buckets;
  };
  template <typename Sink>
  void ScanNibbles(const unsigned char* text, std::size_t size, Sink& sink) const {
    if (size < nibblePlaces_) return;
    const std::size_t starts = size - nibblePlaces_ + 1;  // no term starts later
    for (std::size_t from = 0; from < starts; from += kChunk) {
      const std::size_t to = std::min(from + kChunk, starts);
      nibbleHits_.clear();
      NibbleCandidates(text, from, to, size);
      for (const NibbleHit& hit : nibbleHits_)
        for (uint32_t buckets = hit.Buckets; buckets; buckets &= buckets - 1)
          for (uint32_t term : bucketTerms_[static_cast<std::size_t>(std::countr_zero(buckets))])
            if (!Report(term, hit.At, text, size, sink)) return;
    }
  }
  // Fills nibbleHits_ with the positions of [from, to) that may start a
  // term and their buckets; to is at most size - nibblePlaces_ + 1.
  void NibbleCandidates(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size) const;
  // Those of them 32 at a step (AVX2); returns where it stopped.
  static std::size_t NibblesWide(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size,
                                 std::size_t places, const unsigned char (*low)[16], const unsigned char (*high)[16],
                                 std::vector<NibbleHit>& out);
  void PutInBuckets();
  bool nibbled_ = false;
  std::size_t nibblePlaces_ = 0;
  alignas(16) unsigned char lowHalves_[kNibblePlaces][16] = {};
  alignas(16) unsigned char highHalves_[kNibblePlaces][16] = {};
  std::vector<uint32_t> bucketTerms_[kBuckets];
  mutable std::vector<NibbleHit> nibbleHits_;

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
