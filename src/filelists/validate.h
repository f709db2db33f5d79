// Checking a newly arrived file list line by line against the list format.
#pragma once

#include <string>
#include <vector>

#include "core/address.h"
#include "core/config.h"
#include "core/run.h"

namespace zlx {

// At most this many message lines are kept per list; the verdict still counts every line.
constexpr std::size_t kMaxListMessages = 1000;

struct ValidationResult {
  std::vector<std::string> Messages;  // in the order found
  bool Unusable = false;
  std::vector<NodeAddress> Akas;  // valid AKAs, the last AKA line first
};

// Validates NetfilesPath\ListName.asf, a block at a time (block_validate.cpp).
ValidationResult ValidateFileList(Run& run, const std::string& listName);
// The same check line by line through ListReader: the reference the block
// check is compared with.
ValidationResult PlainValidateFileList(Run& run, const std::string& listName);
bool IsValidPhone(const ServerConfig& config, const std::string& number);
bool IsValidFileDate(const std::string& date);
bool IsValidFileLength(const std::string& length);

}  // namespace zlx
