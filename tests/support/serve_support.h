// Helpers for the tests of request serving: a loaded station run, and the
// content of reply messages with their kludge and closing lines taken off.
#pragma once

#include <string>
#include <vector>

#include "support/fixed_clock.h"
#include "support/fixture.h"

namespace zlx::test {

// A station written by WriteStation with its configuration read into a run.
struct StationRun {
  explicit StationRun(const std::string& extraConfig = "");
  TempDir dir;
  TestRun t;
  Run& run() { return t.run; }
};

// The same over a disk that fails on demand (disk.FailOn).
struct FaultyStationRun {
  explicit FaultyStationRun(const std::string& extraConfig = "");
  TempDir dir;
  RealDisk real;
  FaultyDisk disk;
  FixedClock clock;
  std::ostringstream console;
  zlx::Run run;
};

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
