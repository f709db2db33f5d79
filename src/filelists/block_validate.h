// File-list validation at memory speed: the list is read in large blocks and
// checked in place, with the same messages, line numbers and verdict as the
// line-by-line check.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/run.h"
#include "filelists/validate.h"

namespace zlx {

// How much of a list is held at once (at least a few cut lines), and how a
// long list is cut into pieces checked side by side: one piece for every
// PieceBytes, at most Pieces (0: one a processor, at most eight).
struct ValidateSizes {
  std::size_t BlockBytes = 1 << 18;
  std::size_t PieceBytes = std::size_t{8} << 20;
  std::size_t Pieces = 0;
};

class BlockListReader;

// Validates lists one after another with one block kept for them all.
class BlockValidator {
 public:
  explicit BlockValidator(const ValidateSizes& sizes = ValidateSizes());
  ~BlockValidator();
  BlockValidator(const BlockValidator&) = delete;
  BlockValidator& operator=(const BlockValidator&) = delete;
  // Validates NetfilesPath\ListName.asf: the messages, line numbers and
  // verdict of a check of every line in turn.
  ValidationResult Validate(Run& run, const std::string& listName);

 private:
  friend struct BlockValidatorProbe;  // the test kit's look at the pieces used
  ValidateSizes sizes_;
  std::unique_ptr<BlockListReader> reader_;
  std::size_t piecesUsed_ = 0;  // the pieces the last result was made of
};

}  // namespace zlx
