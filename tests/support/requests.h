// Test-only: requests and lists for the tests of the dispatcher and the reply
// limit, built in memory rather than read from a message.
#pragma once

#include <string>
#include <vector>

#include "netmail/request.h"

namespace zlx::test {

// A request from Joe User at 1:100/5 to the test station's server at 1:396/1
// holding these searches and commands, with the fields padded as read.
InboundRequest RequestWith(std::vector<SearchEntry> searches, std::vector<CommandEntry> commands);

// A list of node 1:396/17 ("Lst") with one section S of count files named
// FILEn.ZIP, n from 1 to count: a search for FILE hits each with two lines.
std::string ListOfFiles(int count);

}  // namespace zlx::test
