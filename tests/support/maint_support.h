// Test helpers for the maintenance, registration and text tests: a configured
// station run, requests built by hand, and the messages of the netmail
// directory read back in number order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "netmail/request.h"
#include "support/fixture.h"

namespace zlx::test {

// A station on disk with its configuration read into a run.
struct Station {
  explicit Station(const std::string& extraConfig = "", DosDateTime now = {2027, 3, 15, 10, 0, 0});
  TempDir dir;
  std::unique_ptr<TestRun> test;
  Run& run() { return test->run; }
  std::vector<std::string> Console() const { return test->Lines(); }
  // The n.msg files of the netmail directory, in number order.
  std::vector<std::string> Messages() const;
  StoredMessage Message(const std::string& name) const { return LoadMessage(dir, "netmail/" + name); }
  // Writes a file and sets its date.
  void WriteDated(const std::string& name, const DosDateTime& date, const std::string& bytes = "x") const;
};

// The n.msg names in dir, in number order.
std::vector<std::string> MessageNames(const TempDir& dir, const std::string& sub = "netmail");

// A request from the given sender to the server at 1:396/1.
InboundRequest RequestFrom(const NodeAddress& sender);

// The lines of a message body between its kludge lines and its tear line.
std::vector<std::string> BodyText(const StoredMessage& message);

}  // namespace zlx::test
