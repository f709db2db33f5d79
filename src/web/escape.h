// Text from the lists made safe for the places the site puts it: HTML text
// and attributes, and JSON strings (also inside a script).
#pragma once

#include <string>
#include <string_view>

namespace zlx::web {

// UTF-8 text as HTML text or attribute value: & < > " ' become references and
// control characters other than tab become U+FFFD, so nothing a list holds
// can open an element, close an attribute or reach a script.
std::string Html(std::string_view text);
// UTF-8 text as a JSON string with its quotation marks. Besides the escapes
// JSON needs, < > & and the line separators U+2028/U+2029 are written as
// \u escapes, so the string is safe inside a <script> element too.
std::string Json(std::string_view text);
// Json without the quotation marks.
std::string JsonBody(std::string_view text);

}  // namespace zlx::web
