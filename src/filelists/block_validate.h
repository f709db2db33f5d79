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

// How much of a list is held at once (at least a few cut lines).
struct ValidateSizes {
  std::size_t BlockBytes = 1 << 18;
};

class BlockListReader;

// Validates lists one after another with one block kept for them all.
class BlockValidator {
 public:
  explicit BlockValidator(const ValidateSizes& sizes = ValidateSizes());
  ~BlockValidator();
  BlockValidator(const BlockValidator&) = delete;
  BlockValidator& operator=(const BlockValidator&) = delete;
  // Validates NetfilesPath\ListName.asf as PlainValidateFileList does.
  ValidationResult Validate(Run& run, const std::string& listName);

 private:
  std::unique_ptr<BlockListReader> reader_;
};

}  // namespace zlx
