// The test station and the runs over it.
#include "support/station.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/config.h"

namespace zlx::test {

// Puts scratch stations on disk, starts runs over them and reads back what they left. The station
// structs first write the files and then load the settings with ReadConfigFile, so that order must
// stay; NetmailStation instead sets its few settings directly and has no configuration file. The
// other helpers turn captured console text, directory names and log files into plain lists that
// tests can compare.
void BuildStation(const TempDir& dir, const StationSpec& layout) {
  RealDisk disk(dir.Path());
  BuildStation(disk, layout);
}

std::vector<std::string> TestRun::Lines() const {
  std::vector<std::string> lines;
  std::string text = console.str();
  std::size_t start = 0;
  // A last line without CR LF is still returned, and a closing CR LF adds no empty line:
  // "a\r\nb\r\n" gives a and b.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

Station::Station(const std::string& extraConfig, DosDateTime now) {
  BuildStation(dir, {extraConfig});
  test = std::make_unique<TestRun>(dir.Path(), now);
  // The console is not cleared afterwards, so whatever reading the configuration prints is part of
  // Console().
  ReadConfigFile(test->disk, test->console, test->run.config, test->run.zones);
}

std::vector<std::string> Station::Messages() const { return MessageNames(dir); }

void Station::WriteDated(const std::string& name, const DosDateTime& date, const std::string& bytes) const {
  dir.Write(name, bytes);
  // The date is set last, because writing the bytes would change the modification time again.
  dir.SetDate(name, date);
}

std::vector<std::string> MessageNames(const TempDir& dir, const std::string& sub) {
  std::vector<std::string> names;
  for (const std::string& name : dir.List(sub))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
  // Sorted by number because List gives text order, which puts 10.msg before 2.msg. A name that
  // does not start with a number counts as 0.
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

StationRun::StationRun(const std::string& extraConfig) : t(dir.Path()) {
  BuildStation(dir, {extraConfig});
  ReadConfigFile(t.run.disk, t.run.console, t.run.config, t.run.zones);
  // Drops what reading the configuration printed, so that a test sees just the output of its own
  // actions.
  t.console.str("");
}

FaultyStationRun::FaultyStationRun(const std::string& extraConfig)
    : real(dir.Path()), disk(real), clock({2026, 12, 22, 10, 30, 0}), run(disk, clock, console) {
  BuildStation(dir, {extraConfig});
  // The configuration is read through the failing disk too, before a test can ask for a failure.
  ReadConfigFile(run.disk, run.console, run.config, run.zones);
  console.str("");
}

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
    // The stamp ends in two blanks at bytes 18 and 19, and the text starts at byte 20. These
    // checks record a failure without stopping.
    EXPECT_GE(line.size(), 20u) << line;
    EXPECT_EQ(line.substr(18, 2), "  ") << line;
    texts.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return texts;
}

}  // namespace zlx::test
