// Checking a newly arrived file list line by line against the list format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/config.h"
#include "core/run.h"

namespace zlx {

// At most this many message lines are kept per list; the verdict still counts every line.
constexpr std::size_t kMaxListMessages = 1000;

// A list may name at most this many AKAs: a few hundred is far beyond any
// real node, and each costs a line in zandrlox.aka and in the log.
constexpr std::size_t kMaxListAkas = 256;

// The AKA lines of one list as the check takes them: read strictly, each
// address once, never the list's own node, at most kMaxListAkas of them.
class ListAkas {
 public:
  explicit ListAkas(const NodeAddress& node) : node_(node) {}
  // Takes the value of one AKA line; the message it gives, without its
  // " in line N.", or the empty text. Only the first AKA beyond the bound
  // has a message: one line, however many follow.
  std::string Take(const std::string& value);
  // The AKAs taken, the last AKA line first.
  std::vector<NodeAddress> NewestFirst() const { return {taken_.rbegin(), taken_.rend()}; }

 private:
  NodeAddress node_;
  std::vector<NodeAddress> taken_;  // in file order
  bool full_ = false;
};

// The warning for a value with a control byte (a tab excepted, which is
// shown as a blank), followed by " in line N.".
constexpr const char* kControlByteWarning = "Bad character (control code)";
// Whether a list value holds such a byte.
bool HasListControlByte(std::string_view value);

struct ValidationResult {
  std::vector<std::string> Messages;  // in the order found
  bool Unusable = false;
  std::vector<NodeAddress> Akas;  // valid AKAs, the last AKA line first
};

// Validates NetfilesPath\ListName.asf, a block at a time (BlockValidator).
ValidationResult ValidateFileList(Run& run, const std::string& listName);
bool IsValidPhone(const ServerConfig& config, const std::string& number);
bool IsValidFileDate(const std::string& date);
bool IsValidFileLength(const std::string& length);

}  // namespace zlx
