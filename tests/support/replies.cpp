// Reply messages read back without their frame.
#include "support/replies.h"

#include <gtest/gtest.h>

#include "support/message_files.h"

namespace zlx::test {

// Strips the frame from reply messages so that tests can compare the content alone. JoinedReply
// loads numbered messages in turn and passes each text to ReplyContent, which cuts off the leading
// kludge lines and the closing lines built here.
std::string ClosingLines(const std::string& origin) {
  return std::string("--- Zanderlox V1.10  \r\n * Origin: Test Archive Server (") + origin + ")" +
         std::string(1, '\0') + "\r\n";
}

std::string ReplyContent(const std::string& text, bool* continued, const std::string& origin) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == '\x01') {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  const std::string closing = ClosingLines(origin);
  // The length is tested first, so that kludge lines and closing lines cannot overlap and the
  // length computed below cannot wrap.
  if (text.size() < start + closing.size() || text.substr(text.size() - closing.size()) != closing) {
    ADD_FAILURE() << "message does not end with the closing lines";
    return {};
  }
  std::string content = text.substr(start, text.size() - closing.size() - start);
  const std::string trailer = "\r\nCONTINUED...\r\n\r\n";
  // The continuation trailer is removed from the content and reported through the flag instead.
  bool isContinued = content.size() >= trailer.size() &&
                     content.compare(content.size() - trailer.size(), trailer.size(), trailer) == 0;
  if (isContinued) content.resize(content.size() - trailer.size());
  if (continued) *continued = isContinued;
  return content;
}

std::string JoinedReply(const TempDir& dir, const std::string& netmail, int first, int* count) {
  std::string joined;
  int n = 0;
  // Stops at a missing number or after the first message without a trailer: if 5.msg is continued
  // and 6.msg is not, count is 2.
  for (int number = first; dir.Exists(netmail + "/" + std::to_string(number) + ".msg"); ++number) {
    bool continued = false;
    joined += ReplyContent(LoadMessage(dir, netmail + "/" + std::to_string(number) + ".msg").Text, &continued);
    ++n;
    if (!continued) break;
  }
  if (count) *count = n;
  return joined;
}

std::string NoMatchFile(const std::string& heading) {
  return heading + "\r\n\r\nNo matches found.\r\n";
}

}  // namespace zlx::test
