// Text helpers: the few operations every reader of the server's
// files shares, by the DOS rules for lines, case and numbers.
#include "core/text.h"

#include <cstdint>

#include "core/bytescan.h"

namespace zlx {

std::string Cut(std::string text, std::size_t width) {
  // Only a longer text is resized, since resize would pad a shorter one with zero bytes up to
  // width.
  if (text.size() > width) text.resize(width);
  return text;
}

char UpCaseChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpCaseChar(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int16_t TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing after the blanks, the sign or the "$" reads as 0, as does an empty text.
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value * base + digit;
    // Tested at each digit, so a long row of digits cannot overflow the 64-bit value: at most 2^32
    // is carried into the next multiplication.
    if (value > (int64_t{1} << 32)) return 0;
  }
  if (negative) value = -value;
  // The range is tested with the sign applied, so "-2147483648" passes this line while
  // "2147483648" and "$FFFFFFFF" give 0.
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  // Keeps the low 16 bits: "40000" becomes 40000 - 65536 = -25536, "$FFFF" becomes -1 and "65536"
  // becomes 0.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF));
}

std::string ExtractWord(std::string_view text, int n) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  for (;;) {
    if (text.empty()) return {};
    std::size_t blank = text.find(' ');
    // An n below 1 gives the first word too. For the last word blank is npos, and substr then
    // takes all that is left.
    if (n <= 1) return std::string(text.substr(0, blank));
    if (blank == std::string_view::npos) return {};
    text.remove_prefix(blank + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    --n;
  }
}

// Unlike ExtractWord this skips no leading blanks: for " a b" and n = 2 the result is "a b", where
// ExtractWord gives "b". With n at 1 or less the text comes back unchanged.
std::string TextFromWord(std::string_view text, int n) {
  while (n > 1) {
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    text.remove_prefix(blank + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    --n;
  }
  return std::string(text);
}

void StripComment(std::string& text) {
  std::size_t semi = text.find(';');
  if (semi != std::string::npos) text.erase(semi);
}

std::string TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

namespace {

// What each byte is shown as: itself, or "?" / a blank for control bytes.
struct CleanTable {
  unsigned char shown[256];
  constexpr CleanTable() : shown{} {
    for (int b = 0; b < 256; ++b) shown[b] = static_cast<unsigned char>(b);
    for (int b = 0; b < 32; ++b) shown[b] = '?';
    // Must follow the loop above, which has already set the tab, byte 9, to "?".
    shown[static_cast<unsigned char>('\t')] = ' ';
  }
};
constexpr CleanTable kClean;

}  // namespace

// Hit lines are made of thousands of short values, almost none with a
// control byte: the kernel looks at sixteen bytes or more a step.
bool HasControlByte(std::string_view text) { return FirstControlByte(text) < text.size(); }

void CleanBytes(char* bytes, std::size_t n) {
  // The cast to unsigned char keeps the index in 0 to 255: where char is signed, byte 200 would
  // otherwise index at -56.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(kClean.shown[static_cast<unsigned char>(bytes[i])]);
}

std::string CleanText(std::string_view text) {
  std::string out(text);
  CleanBytes(out.data(), out.size());
  return out;
}

void AppendClean(std::string& out, std::string_view text) {
  // The old length marks where the new bytes begin, so what out held before is left as it was.
  const std::size_t at = out.size();
  out += text;
  if (HasControlByte(text)) CleanBytes(out.data() + at, text.size());
}

std::string IntText(long value) { return std::to_string(value); }

}  // namespace zlx
