// The code pages FidoNet lists are written in: bytes from 128 up read as
// Unicode through the system's iconv once, and looked up by table after.
#include "web/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdint>

#include "core/text.h"
#include "web/escape.h"

namespace zlx::web {

namespace {

using UpperHalfPoints = std::array<char32_t, 128>;

// The code points of bytes 128 to 255 as glibc's converter reads them; the
// lower half is ASCII in every one of these pages. A byte the converter
// cannot read (or a system without the page) shows as U+FFFD.
UpperHalfPoints ReadUpperHalf(CodePage page) {
  // The fill comes first so that each way of failing, a page iconv does not know or a single byte
  // it rejects, leaves U+FFFD in place.
  UpperHalfPoints points;
  points.fill(0xFFFD);
  const iconv_t cd = iconv_open("UTF-32LE", CodePageName(page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return points;
  for (int i = 0; i < 128; ++i) {
    char in = static_cast<char>(128 + i);
    unsigned char out[8];
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    // A byte counts as read only if it gave exactly one UTF-32 unit, four bytes. They are joined
    // low byte first: E9 00 00 00 gives U+00E9.
    if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && outLeft == sizeof out - 4)
      points[static_cast<std::size_t>(i)] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    // Puts the converter back in its starting state, so a byte that failed cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return points;
}

const UpperHalfPoints& UpperHalf(CodePage page) {
  // All four pages are read on the first call, whichever is asked for, and kept for the life of
  // the program, so the returned references stay valid.
  static const UpperHalfPoints cp437 = ReadUpperHalf(CodePage::Cp437), cp850 = ReadUpperHalf(CodePage::Cp850),
                               cp866 = ReadUpperHalf(CodePage::Cp866), latin1 = ReadUpperHalf(CodePage::Latin1);
  switch (page) {
    case CodePage::Cp850: return cp850;
    case CodePage::Cp866: return cp866;
    case CodePage::Latin1: return latin1;
    case CodePage::Cp437: break;
  }
  return cp437;
}

// Writes one to three bytes, so c must be below 0x10000. U+00E9 gives C3 A9, and U+2588 gives E2
// 96 88.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Drops separators and raises ASCII letters before the prefix is tested, so "cp-866", "IBM 866"
// and "866" all end as "866", and "iso-8859-1" as "ISO88591".
std::string Normalised(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (key.rfind("CP", 0) == 0 || key.rfind("IBM", 0) == 0) key = key.substr(key[0] == 'C' ? 2 : 3);
  return key;
}

}  // namespace

std::optional<CodePage> CodePageNamed(std::string_view name) {
  const std::string key = Normalised(name);
  if (key == "437") return CodePage::Cp437;
  if (key == "850") return CodePage::Cp850;
  if (key == "866") return CodePage::Cp866;
  if (key == "LATIN1" || key == "ISO88591" || key == "88591") return CodePage::Latin1;
  return std::nullopt;
}

std::string CodePageName(CodePage page) {
  switch (page) {
    case CodePage::Cp850: return "CP850";
    case CodePage::Cp866: return "CP866";
    case CodePage::Latin1: return "ISO-8859-1";
    case CodePage::Cp437: break;
  }
  return "CP437";
}

std::string CodePageNames() { return "CP437, CP850, CP866, LATIN-1"; }

std::string ToUtf8(std::string_view bytes, CodePage page) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  TablesFor(page).Utf8.Append(out, bytes);
  return out;
}

// Each byte is converted and escaped alone, so escape cannot see sequences across bytes; without
// one the entry is plain UTF-8. Bytes from 128 up take two or more bytes in UTF-8 and so are not
// plain. For HTML, "&" becomes "&amp;" and takes a place in oddPrintable_. If the places run out,
// scanWide_ goes false and NextToConvert tests byte by byte, with the same result but slower.
ByteTable::ByteTable(CodePage page, std::string (*escape)(std::string_view utf8)) {
  const UpperHalfPoints& upper = UpperHalf(page);
  int odd = 0;
  scanWide_ = true;
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    if (b < 0x80) utf8 += static_cast<char>(b);
    else AppendUtf8(utf8, upper[static_cast<std::size_t>(b - 0x80)]);
    as_[b] = escape ? escape(utf8) : utf8;
    plain_[b] = as_[b].size() == 1 && as_[b][0] == static_cast<char>(b);
    if (plain_[b] || b < 0x20 || b >= 0x7F) continue;
    if (odd == kMaxOddPrintable) scanWide_ = false;
    else oddPrintable_[odd++] = static_cast<char>(b);
  }
  // The free places repeat a byte that is looked at anyway.
  for (; odd < kMaxOddPrintable; ++odd) oddPrintable_[odd] = '\0';
}

std::size_t ByteTable::NextToConvert(std::string_view bytes, std::size_t from) const {
  if (scanWide_) return FirstUnplainByte(bytes, from, plain_, oddPrintable_);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (!plain_[p[i]]) return i;
  return bytes.size();
}

// run marks the start of the bytes not yet copied. For "a&b" as HTML the search stops at 1: "a" is
// copied, "&amp;" added and run set to 2, and the last line copies "b". Text with nothing to
// convert is copied in one piece.
void ByteTable::Append(std::string& out, std::string_view bytes) const {
  std::size_t run = 0;
  for (std::size_t i = NextToConvert(bytes, 0); i < bytes.size(); i = NextToConvert(bytes, run)) {
    out.append(bytes.data() + run, i - run);
    out += as_[static_cast<unsigned char>(bytes[i])];
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

namespace {

// A list's text in catalogue.json as the pages show it: a control byte as
// "?", a tab as a blank.
std::string ShownJsonBody(std::string_view utf8) { return JsonBody(CleanText(utf8)); }

}  // namespace

const PageTables& TablesFor(CodePage page) {
  auto make = [](CodePage p) { return PageTables{ByteTable(p, nullptr), ByteTable(p, &Html), ByteTable(p, &ShownJsonBody)}; };
  // The order must match the CodePage enum, whose value is the index below. The tables are built
  // once, on the first call, and the references handed out stay valid.
  static const PageTables kTables[] = {make(CodePage::Cp437), make(CodePage::Cp850), make(CodePage::Cp866),
                                       make(CodePage::Latin1)};
  return kTables[static_cast<int>(page)];
}

}  // namespace zlx::web
