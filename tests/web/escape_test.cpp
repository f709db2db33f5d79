// List text made safe for pages and JSON: markup stays text, strings stay
// closed, and control bytes cannot break a page or a script.
#include "web/escape.h"

#include <gtest/gtest.h>

namespace zlx::web {
namespace {

TEST(EscapeTest, HtmlKeepsMarkupAsText) {
  const struct {
    const char* text;
    const char* html;
  } kCases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"a\"b'c", "a&quot;b&#39;c"},
      // Control bytes as the netmail replies show them; DEL, which no reply
      // cleans, as the replacement character.
      {"tab\there", "tab here"},
      {"bell\x07", "bell?"},
      {"esc\x1B[2Jnul", "esc?[2Jnul"},
      {"del\x7F", "del\xEF\xBF\xBD"},
      {"\xC3\xA4", "\xC3\xA4"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Html(c.text), c.html) << c.text;
}

TEST(EscapeTest, JsonStringsStayClosedInsideAScript) {
  const struct {
    std::string text;
    const char* json;
  } kCases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
      {"line\nfeed\r\t", "\"line\\nfeed\\r\\t\""},
      {std::string("nul\0", 4) + "\x1A", "\"nul\\u0000\\u001a\""},
      {"sep\xE2\x80\xA8", "\"sep\\u2028\""},
      {"\xC3\xA4", "\"\xC3\xA4\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(Json(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace zlx::web
