// Helpers for the tests of the core and netmail layers: a run over a small
// netmail station with its log, and the log's lines without time stamps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace zlx::test {

// A run whose server is 1:396/1 with a netmail directory, optionally logging
// to zandrlox.log in the station.
struct NetmailStation {
  explicit NetmailStation(bool log = false);
  ~NetmailStation();
  // Writes message n into the netmail directory; returns its path for the run.
  std::string Put(int number, const std::string& bytes) const;
  // The log's lines without their 20-character time stamps (closes the log).
  std::vector<std::string> LogTexts();

  TempDir dir;
  std::unique_ptr<TestRun> t;
  Run& run() { return t->run; }
};

// The lines of a log file without their 20-character time stamps.
std::vector<std::string> LogTexts(const TempDir& dir, const std::string& name = "zandrlox.log");

}  // namespace zlx::test
