// Text from the lists made safe for the places the site puts it: HTML text
// and attributes, and JSON strings (also inside a script).
#pragma once

#include <string>
#include <string_view>

namespace zlx::web {

// UTF-8 text as HTML text or attribute value: & < > " ' become references, a
// control byte is shown as "?" (a tab as a blank, as CleanText shows them in
// the netmail replies) and DEL as U+FFFD, so nothing a list holds can open an
// element, close an attribute, reach a script or hide in the page.
std::string Html(std::string_view text);
// UTF-8 text as a JSON string with its quotation marks. Besides the escapes
// JSON needs, < > & and the line separators U+2028/U+2029 are written as
// \u escapes, so the string is safe inside a <script> element too.
std::string Json(std::string_view text);
// Json without the quotation marks.
std::string JsonBody(std::string_view text);

}  // namespace zlx::web
