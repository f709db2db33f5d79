// What the tests look at inside product classes, and the product never asks:
// the filter a term matcher chose, the pieces a list check was made of.
#pragma once

#include <cstddef>

#include "filelists/block_validate.h"
#include "service/search/term_matcher.h"

namespace zlx {

struct TermMatcherProbe {
  // How candidates are found: the rarest bytes of a few terms compared, the
  // skipping window, the places of the terms' bytes tested, or the first
  // bytes of up to 32 terms looked up by their halves (both AVX2).
  enum class Filter { Probes, Window, Places, Nibbles };
  static Filter Kind(const TermMatcher& m) {
    return m.classed_    ? Filter::Places
           : m.nibbled_  ? Filter::Nibbles
           : m.hashed_   ? Filter::Window
                         : Filter::Probes;
  }
};

struct BlockValidatorProbe {
  // How many pieces' passes the last result was made of: 1 when the list
  // was checked whole, or when the first pass went past every other start.
  static std::size_t PiecesUsed(const BlockValidator& v) { return v.piecesUsed_; }
};

}  // namespace zlx
