// The test station: the station builder over a scratch directory, and the
// runs that tests drive over such a station.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/posix_disk.h"
#include "core/run.h"
#include "netmail/request.h"
#include "support/faulty_disk.h"
#include "support/fixed_clock.h"
#include "support/message_files.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

namespace zlx::test {

// The same in a scratch directory.
void BuildStation(const TempDir& dir, const StationSpec& layout = {});

// A run over a scratch station with a fixed clock and a captured console.
struct TestRun {
  explicit TestRun(const std::string& root, DosDateTime now = {2026, 12, 22, 10, 30, 0})
      : disk(root), clock(now), run(disk, clock, console) {}
  RealDisk disk;
  FixedClock clock;
  std::ostringstream console;
  Run run;
  // Console lines without their CR LF.
  std::vector<std::string> Lines() const;
};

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

// A station written by BuildStation with its configuration read into a run.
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
