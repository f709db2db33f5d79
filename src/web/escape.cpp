// Escaping of list text for HTML pages and JSON.
#include "web/escape.h"

#include <cstdio>

#include "core/text.h"

namespace zlx::web {

// Both kinds of quote are escaped, so the result also fits inside a quoted attribute. Bytes from
// 128 up pass unchanged, so the text must already be UTF-8.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // A control byte is shown as the netmail replies show it.
        if (static_cast<unsigned char>(c) < 0x20) out += CleanText(std::string_view(&c, 1));
        else if (c == 0x7F) out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
  return out;
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  out += JsonBody(text);
  out += '"';
  return out;
}

std::string JsonBody(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The continue statements go on with the outer loop, so only bytes without a short escape
    // reach the tests below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    // U+2028 and U+2029 end a line in older JavaScript.
    const bool lineSeparator = c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
    if (c < 0x20 || c == '<' || c == '>' || c == '&' || lineSeparator) {
      // An escape is six characters and a NUL, which fits in eight.
      char buffer[8];
      unsigned code = lineSeparator ? (text[i + 2] == '\xA8' ? 0x2028u : 0x2029u) : c;
      std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
      out += buffer;
      // The separator is three bytes long; the loop's own step passes the third.
      if (lineSeparator) i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace zlx::web
