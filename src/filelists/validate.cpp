// The rules of a file list's values that every check of a list applies, and
// ValidateFileList, the check a run makes (block_validate.h).
#include "filelists/validate.h"

#include <algorithm>

#include "core/text.h"
#include "filelists/block_validate.h"

namespace zlx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ListAkas::Take(const std::string& value) {
  if (full_) return {};
  std::optional<NodeAddress> aka = ParseStrictAddress(value);
  if (!aka) return "Bad AKA address " + value;
  // The list's own address, or one it named before, is no further address:
  // taken, it would count twice wherever AKAs are counted.
  if (*aka == node_ || std::find(taken_.begin(), taken_.end(), *aka) != taken_.end()) return {};
  if (taken_.size() == kMaxListAkas) {
    full_ = true;
    return "AKAs beyond " + IntText(static_cast<long>(kMaxListAkas)) + " refused, from the one";
  }
  taken_.push_back(*aka);
  return {};
}

bool HasListControlByte(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < 32 && c != '\t') return true;
  return false;
}

bool IsValidPhone(const ServerConfig& config, const std::string& number) {
  if (!config.ForcePhone)
    return std::all_of(number.begin(), number.end(), [](char c) { return IsDigit(c) || c == '-'; });
  const std::string& format = config.PhoneFormat;
  if (number.size() != format.size()) return false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    bool ok = format[i] == '-' ? number[i] == '-' : IsDigit(number[i]);
    if (!ok) return false;
  }
  return true;
}

// Any two-digit year is accepted: lists written from 2000 on carry 00 to 79.
bool IsValidFileDate(const std::string& date) {
  if (date.size() != 6 || !IsDigit(date[0]) || !IsDigit(date[1])) return false;
  int month = TextToInt(date.substr(2, 2));
  int day = TextToInt(date.substr(4, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A length reads as a number that is not zero, or is exactly "0". A plain
// decimal length whose low 16 bits are zero (65536, 131072, ...) is a real
// file size too, not a faulty text.
bool IsValidFileLength(const std::string& length) {
  if (length == "0" || TextToInt(length) != 0) return true;
  return !length.empty() && length[0] != '0' && std::all_of(length.begin(), length.end(), IsDigit);
}

ValidationResult ValidateFileList(Run& run, const std::string& listName) {
  return BlockValidator().Validate(run, listName);
}

}  // namespace zlx
