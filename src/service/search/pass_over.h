// What the search's walk uses to pass over the stretches of a list that
// cannot hold a hit: the line ends of a stretch as an index or as bits, and
// the check that a stretch is made of whole entries as a cataloguer writes
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vectors.h"
#include "service/search/block_reader.h"

namespace zlx::search {

// The CRs of a stretch of the block in order, where the stretch is
// regular: every CR is followed by an LF (but one in the block's last byte)
// and none stands within two bytes of the one before, as in a cataloguer's
// lines, so that every line after the first starts two bytes after a CR
// with a code byte that is no CR.
class LineIndex {
 public:
  // Indexes the CRs of [from, to) of data, whose block ends at end; false
  // when the stretch is not regular.
  bool Map(const char* data, std::size_t from, std::size_t to, std::size_t end);

  const uint32_t* Crs() const { return crs_.data(); }
  std::size_t Count() const { return count_; }

 private:
  // The CRs of the bits of mask, positions from base, written to out:
  // three are written whatever the count, which is mostly none to two.
  template <typename Mask>
  static uint32_t* Extract(Mask mask, std::size_t base, uint32_t* out);

  // Sixteen or 32 bytes a step while the bytes two past the step are in
  // the block: the CRs of the step, each checked against the byte after
  // it (an LF) and the one after that (no CR). Leaves at where it stopped.
  static bool MapNarrow(const char* data, std::size_t& at, std::size_t to, std::size_t end, uint32_t*& out);
  static bool MapWide(const char* data, std::size_t& from, std::size_t to, std::size_t end, uint32_t*& into);

  const bool wide_ = WidestVectors() >= VectorLevel::Avx2;

  Positions crs_;
  std::size_t count_ = 0;
};

// The check of PassOverCleanLines: the code after every CR of a stretch,
// gathered in order by byte compression, then each against the one before.
class CleanLines {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Found {
    bool Clean = false;
    // Line starts after a CR of the stretch: the last with code 7 or 6,
    // the last with 6 (kNone: none).
    std::size_t LastStart = kNone, LastSection = kNone;
  };

  bool Usable() const { return usable_; }

  // Starts on the stretch from from, a unit start of data, to be gathered
  // no further than to.
  void Start(const char* data, std::size_t from, std::size_t to);

  // Gathers whole steps of 64 bytes up to to (and two bytes after them
  // in the block).
  void Gather(const char* data, std::size_t to, std::size_t end);

  // The verdict on what was gathered.
  Found Finish(const char* data);

 private:
  // Steps of 64 bytes from at_, each one load: the LF after a CR and the
  // code after that are found in the same 64 bytes by the masks shifted,
  // those of the last two CRs of a step in the next one. The code after
  // each CR is written to codes_, and the last section line kept.
  void GatherSteps(const char* data, std::size_t to, std::size_t end);
  // True when the codes follow as whole entries and section lines do:
  // the first 6 or 7, after 7 an 8, after 8 a 9, after 9 a 10, after 10
  // or 6 a 6 or 7.
  static bool Follow(const unsigned char* codes, std::size_t count);

  const bool usable_ = HasByteCompression();
  Room<unsigned char> codes_;
  std::size_t from_ = 0, at_ = 0, count_ = 0;
  uint64_t wrong_ = 0, carried_ = 0;
  std::size_t lastSection_ = kNone;
};

// The CRs of a stretch of the block as bits, 64 bytes a word, made
// sixteen bytes at a time.
class CrMap {
 public:
  // Maps [from, to) of data.
  void Map(const char* data, std::size_t from, std::size_t to);

  // The first CR at or after at, or the end of the block when none is
  // mapped there.
  std::size_t Next(std::size_t at) const;

  // The fourth CR from at, where no CR among the first four stands within
  // two bytes of the one before (so the line starts between them are no
  // CR, and a cataloguer's four lines of a file entry end there), all
  // within 128 bytes; kNone otherwise.
  std::size_t FourthCr(std::size_t at) const;

  static constexpr std::size_t kNone = ~std::size_t{0} >> 1;

 private:
  std::size_t from_ = 0, to_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace zlx::search
