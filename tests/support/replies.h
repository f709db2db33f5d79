// The frame of the server's reply messages, taken off so that tests compare
// only what the commands wrote.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace zlx::test {

// The closing lines of a message from the test station's server at origin.
std::string ClosingLines(const std::string& origin = "1:396/1");

// The content of one reply message: its text between the kludge lines and
// the closing lines (the "CONTINUED..." trailer of a continued part removed
// too). Fails the test when the message does not have that frame.
std::string ReplyContent(const std::string& text, bool* continued = nullptr,
                         const std::string& origin = "1:396/1");

// The content of the reply messages first, first+1, ... while they exist,
// joined. count receives the number of messages read.
std::string JoinedReply(const TempDir& dir, const std::string& netmail, int first, int* count);

// The bytes of a result file for an entry with no hit.
std::string NoMatchFile(const std::string& heading);

}  // namespace zlx::test
