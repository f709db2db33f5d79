// Helpers for the tests of the core and netmail layers.
#include "support/foundation_support.h"

#include <gtest/gtest.h>

namespace zlx::test {

// Prepares a netmail directory and a run over it for tests below the level of the whole program.
// The constructor sets the configuration directly instead of reading a file, and opens the log
// only when asked. Put stores numbered messages, and LogTexts closes the log before reading it
// back, so call it after the last logged action.
NetmailStation::NetmailStation(bool log) {
  dir.MakeDir("netmail");
  t = std::make_unique<TestRun>(dir.Path());
  Run& r = t->run;
  r.config.SystemAddress = {1, 396, 1, 0};
  r.config.NetmailPath = "netmail";
  r.config.LogEnabled = log;
  if (log) r.log.Open(t->disk, r.config.LogFileName);
}

NetmailStation::~NetmailStation() = default;

std::string NetmailStation::Put(int number, const std::string& bytes) const {
  dir.Write("netmail/" + std::to_string(number) + ".msg", bytes);
  return MessagePath("netmail", number);
}

std::vector<std::string> NetmailStation::LogTexts() {
  t->run.log.Close();
  return test::LogTexts(dir);
}

std::vector<std::string> LogTexts(const TempDir& dir, const std::string& name) {
  std::vector<std::string> texts;
  for (const std::string& line : BodyLines(dir.Read(name))) {
    if (line.empty()) continue;
    // These checks don't stop the test, so a short line is still returned, whole.
    EXPECT_GE(line.size(), 20u) << line;
    EXPECT_EQ(line.substr(18, 2), "  ") << line;
    texts.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return texts;
}

}  // namespace zlx::test
