// Test helpers for the maintenance, registration and text tests.
#include "support/maint_support.h"

#include <algorithm>
#include <cstdlib>

namespace zlx::test {

// Builds a station on disk with a run over it, and reads its netmail directory back for the tests.
// The constructor's order matters: the station's files are written first, the run is made over
// that directory with the given clock, and only then is the configuration read through the run's
// own disk.
Station::Station(const std::string& extraConfig, DosDateTime now) {
  WriteStation(dir, extraConfig);
  test = std::make_unique<TestRun>(dir.Path(), now);
  ReadConfigFile(test->disk, test->console, test->run.config, test->run.zones);
}

std::vector<std::string> Station::Messages() const { return MessageNames(dir); }

// The date is set last, because writing the file gives it a fresh modification time.
void Station::WriteDated(const std::string& name, const DosDateTime& date, const std::string& bytes) const {
  dir.Write(name, bytes);
  dir.SetDate(name, date);
}

std::vector<std::string> MessageNames(const TempDir& dir, const std::string& sub) {
  std::vector<std::string> names;
  for (const std::string& name : dir.List(sub))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
  // The names are compared by their leading number, as atoi stops at the dot: "2.msg" comes before
  // "10.msg", which plain text order would reverse.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str()) < std::atoi(b.c_str());
  });
  return names;
}

InboundRequest RequestFrom(const NodeAddress& sender) {
  InboundRequest r;
  r.FromName = PadField("Joe User", kNameWidth);
  r.Subject = PadField("request", kSubjectWidth);
  r.DestAddress = NodeAddress{1, 396, 1, 0};
  r.OrigAddress = sender;
  return r;
}

std::vector<std::string> BodyText(const StoredMessage& message) {
  std::vector<std::string> body;
  for (const std::string& line : BodyLines(message.Text)) {
    if (!line.empty() && line[0] == '\x01') continue;
    if (line.rfind("--- Zanderlox V", 0) == 0) break;
    body.push_back(line);
  }
  return body;
}

}  // namespace zlx::test
