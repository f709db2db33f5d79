// UTF-8 into a DOS code page, one character at a time through iconv, so that
// a character the code page lacks costs one "?" and never the rest of the text.
#include "zanlist/codepage.h"

#include <iconv.h>

#include <cstdint>
#include <vector>

namespace zlx {

namespace {

constexpr char kMissing = '?';
constexpr std::size_t kCachedCharacters = 0x10000;  // the Basic Multilingual Plane

struct Utf8Character {
  std::size_t Length = 0;  // 0: the byte at the place begins no valid character
  char32_t Value = 0;
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The well-formed sequences of RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF.
Utf8Character DecodeAt(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(c)) return {};
    value = (value << 6) | (c & 0x3F);
  }
  return {length, value};
}

}  // namespace

struct CodePage::Converter {
  iconv_t Handle;
  // The code page's byte of each character met so far; -1 not yet asked.
  std::vector<int16_t> Known = std::vector<int16_t>(kCachedCharacters, -1);

  explicit Converter(iconv_t handle) : Handle(handle) {}
  ~Converter() { iconv_close(Handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // How many bytes iconv makes of one UTF-8 character into out (8 bytes);
  // 0 when the code page lacks it.
  std::size_t Produce(std::string_view utf8, char* out) {
    char in[4];
    std::size_t inLeft = utf8.size(), outLeft = 8;
    utf8.copy(in, utf8.size());
    char* inAt = in;
    char* outAt = out;
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    const bool done = iconv(Handle, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
                      iconv(Handle, nullptr, nullptr, &outAt, &outLeft) != static_cast<std::size_t>(-1);
    return done && inLeft == 0 ? static_cast<std::size_t>(outAt - out) : 0;
  }

  // The one byte of a character; nothing when the code page lacks it or
  // makes more than one byte of it.
  std::optional<char> Ask(std::string_view utf8) {
    char out[8];
    if (Produce(utf8, out) != 1) return std::nullopt;
    return out[0];
  }

  char Byte(std::string_view utf8, char32_t value) {
    if (value >= kCachedCharacters) return Ask(utf8).value_or(kMissing);
    int16_t& known = Known[value];
    if (known < 0) known = static_cast<unsigned char>(Ask(utf8).value_or(kMissing));
    return static_cast<char>(known);
  }
};

std::optional<CodePage> CodePage::Open(const std::string& name, std::string& problem) {
  // A plain name only: iconv reads "//" suffixes as orders (//TRANSLIT would
  // put look-alikes where a reader should see that a character is missing).
  const bool plain = !name.empty() && name.size() <= 40 &&
                     name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.:") ==
                         std::string::npos;
  if (!plain) {
    problem = "\"" + name + "\" is no code page name (letters, digits and - _ . : only)";
    return std::nullopt;
  }
  iconv_t handle = iconv_open(name.c_str(), "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    problem = "the system's iconv knows no code page \"" + name + "\" (iconv -l lists those it knows)";
    return std::nullopt;
  }
  CodePage page;
  page.converter_ = std::make_shared<Converter>(handle);
  // The list's own lines (addresses, file names, lengths) are ASCII and are
  // not converted, so the code page must keep ASCII as it is; and a reader
  // shows one byte a letter, which a Latin letter tells.
  bool keepsAscii = true;
  for (char c = ' '; c <= '~' && keepsAscii; ++c) keepsAscii = page.converter_->Ask(std::string(1, c)) == c;
  char eAcute[8];
  if (!keepsAscii || page.converter_->Produce("\xC3\xA9", eAcute) > 1) {
    problem = "\"" + name + "\" is no 8-bit code page that keeps ASCII as it is";
    return std::nullopt;
  }
  return page;
}

std::string CodePage::Convert(std::string_view text) const {
  if (!converter_) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out.push_back(text[at++]);
      continue;
    }
    Utf8Character c = DecodeAt(text, at);
    if (c.Length == 0) {
      out.push_back(kMissing);
      ++at;
      continue;
    }
    out.push_back(converter_->Byte(text.substr(at, c.Length), c.Value));
    at += c.Length;
  }
  return out;
}

}  // namespace zlx
