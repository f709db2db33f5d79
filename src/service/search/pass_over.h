// What the search's walk uses to pass over the stretches of a list that
// cannot hold a hit: the line ends of a stretch as an index or as bits, and
// what the walk keeps of them (the kernels are core/bytescan's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  Positions crs_;
  std::size_t count_ = 0;
};

// The CRs of a stretch of the block as bits, 64 bytes a word.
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
