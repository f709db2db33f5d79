// The DOS code pages a list's bytes from 128 up are read in, and their
// conversion to UTF-8 for pages, the search index and catalogue.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/bytescan.h"

namespace zlx::web {

enum class CodePage { Cp437, Cp850, Cp866, Latin1 };

// The code page for a name such as CP437, 850, cp866 or LATIN-1; none for an unknown name.
std::optional<CodePage> CodePageNamed(std::string_view name);
// The name the site states: "CP437", "CP850", "CP866" or "ISO-8859-1".
std::string CodePageName(CodePage page);
// The names CodePageNamed accepts, for the usage text.
std::string CodePageNames();
// Every byte as the code point of its code page, in UTF-8. Bytes below 128
// stay as they are, so each byte maps to one character of its own and a
// search over the converted text hits where one over the bytes does.
std::string ToUtf8(std::string_view bytes, CodePage page);

// How each of the 256 bytes of a code page is written in one kind of output;
// bytes written as themselves are copied in runs.
class ByteTable {
 public:
  ByteTable() = default;
  ByteTable(CodePage page, std::string (*escape)(std::string_view utf8));
  void Append(std::string& out, std::string_view bytes) const;
  // The same, copying bytes as they are when known to be written as
  // themselves (a file the list reader found plain).
  void Append(std::string& out, std::string_view bytes, bool plain) const {
    if (plain) out.append(bytes);
    else Append(out, bytes);
  }

 private:
  // The position of the first byte at or after from that is not written as
  // itself, or the end.
  std::size_t NextToConvert(std::string_view bytes, std::size_t from) const;

  std::string as_[256];
  bool plain_[256] = {};
  // The printable ASCII bytes that are not written as themselves (at most
  // kMaxOddPrintable; more and every byte is looked up alone). Controls,
  // DEL and bytes from 128 up are always looked at, so the bytes in between
  // are passed over sixteen at a time.
  static constexpr int kMaxOddPrintable = kOddBytes;
  char oddPrintable_[kMaxOddPrintable] = {};
  bool scanWide_ = false;
};

// The tables of a code page: plain UTF-8 (the search index, whose values the
// search tests byte for byte, as the netmail search does), HTML text and
// JSON string content (control bytes shown as "?", a tab as a blank).
struct PageTables {
  ByteTable Utf8, Html, Json;
};
const PageTables& TablesFor(CodePage page);

}  // namespace zlx::web
