// The control file zandrlox.ctl (month and day of the last housekeeping) and
// the maintenance it paces: the month-change file requests of every
// registered node and the periodic notices to member sysops.
#include "maintenance/control.h"

#include <vector>

#include "core/dates.h"
#include "core/text.h"
#include "filelists/catalogue.h"
#include "maintenance/deferred.h"
#include "maintenance/notices.h"
#include "maintenance/outbound.h"
#include "maintenance/registry.h"
#include "netmail/replyrecord.h"
#include "netmail/scan.h"

namespace zlx {

namespace {

// The number at the start of a line (blanks before it skipped, the rest of
// the line ignored); none when the line does not start with digits.
std::optional<int> LeadingNumber(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos || line[i] < '0' || line[i] > '9') return std::nullopt;
  int value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 1000; ++i)
    value = value * 10 + (line[i] - '0');
  return value;
}

void CreateRegistryWithNotice(Run& run) {
  if (CreateRegistryIfMissing(run)) run.Say(std::string("Creating registered file ") + kRegistryFileName);
}

// A registry word that names a node the server may write to and form file names from.
bool UsableRegistryAddress(const std::string& word) { return RegistryAddressProblem(word).empty(); }

bool IsServerAddress(const Run& run, const std::string& word, const NodeAddress& node) {
  return word == AddressText(run.config.SystemAddress) ||
         MatchesAka(run.config.AkaList, node.Zone, node.Net, node.Node);
}

// The month change: the list of every registered node is requested from the
// node its registry line names, except the server's own addresses.
void RequestRegisteredLists(Run& run) {
  CreateRegistryWithNotice(run);
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  while (reader.ReadLine(line)) {
    std::string first = ExtractWord(line, 1), second = ExtractWord(line, 2);
    NodeAddress node = ParseAddress(first), from = ParseAddress(second);
    if (IsServerAddress(run, first, node)) continue;
    if (!UsableRegistryAddress(first) || !UsableRegistryAddress(second)) {
      run.Say("Bad address in " + std::string(kRegistryFileName) + " - no file request for " + line);
      continue;
    }
    RequestFileList(run, node, from);
  }
}

// The registered nodes' texts (first words, cut to 15 characters) in file order.
std::vector<std::string> RegisteredNodes(Run& run) {
  std::vector<std::string> nodes;
  if (FileMissing(run.disk, kRegistryFileName)) {
    CreateRegistryWithNotice(run);
    return nodes;
  }
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  while (reader.ReadLine(line)) nodes.push_back(Cut(ExtractWord(line, 1), 15));
  return nodes;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

void PeriodicMaintenance(Run& run, const DosDateTime& today) {
  run.Say("Performing periodic maintenance...");
  run.Say(std::string("Writing control file ") + kControlFileName);
  WriteControlFile(run, today);
  const FileListCatalogue catalogue = BuildFileListCatalogue(run.disk, run.config.FileListPath);
  const std::vector<std::string> registered = RegisteredNodes(run);
  std::vector<std::string> listed;
  for (const std::string& name : catalogue) listed.push_back(AddressText(ListNameToAddress(name)));

  // The registered-node list is kept newest line first.
  for (auto r = registered.rbegin(); r != registered.rend(); ++r) {
    if (Contains(listed, *r)) continue;
    if (UsableRegistryAddress(*r)) NotifyMissingList(run, *r);
    else run.Say("Bad address in " + std::string(kRegistryFileName) + " - no notice to " + *r);
  }
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (!Contains(registered, listed[i])) NotifyUnregistered(run, ListNameToAddress(catalogue[i]));
  for (const std::string& name : catalogue) {
    std::string path = JoinPath(run.config.FileListPath, name + ".asf");
    run.disk.OpenRead(path);  // a list that cannot be read ends the run
    std::string date = FileDateText(run.disk, path);
    if (date.size() == 6 && ListAge(today, date) > kOldListDays)
      NotifyOldList(run, ListNameToAddress(name), date);
  }
}

}  // namespace

std::optional<ControlDate> ReadControlFile(Run& run) {
  if (FileMissing(run.disk, kControlFileName)) return std::nullopt;
  TextReader reader(run.disk, kControlFileName);
  std::string monthLine, dayLine;
  std::optional<int> month, day;
  if (reader.ReadLine(monthLine)) month = LeadingNumber(monthLine);
  if (reader.ReadLine(dayLine)) day = LeadingNumber(dayLine);
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    run.Say(std::string("Bad control file ") + kControlFileName + " - it is written anew.");
    return std::nullopt;
  }
  return ControlDate{*month, *day};
}

void WriteControlFile(Run& run, const DosDateTime& today) {
  AsideFile file(run.disk, kControlFileName, kControlTempName, run.held);
  file.Out().Line(IntText(today.Month));
  file.Out().Line(IntText(today.Day));
  file.Commit();
}

int ListAge(const DosDateTime& today, const std::string& dateText) {
  // Real days between the list's date and today, on full years: two-digit
  // years 00-79 are 2000-2079. (Counting every month as 30 days would call
  // some lists "over 40 days old" that are not, and miss others that are.)
  return TodayNumber(today) - FileDateDayNumber(dateText);
}

MaintenanceDue DueMaintenance(const std::optional<ControlDate>& stored, const DosDateTime& today) {
  MaintenanceDue due;
  // A month no date has, so that a missing control file counts as a month change.
  const int storedMonth = stored ? stored->Month : 20;
  due.MonthChange = today.Month != storedMonth;
  // Without a stored day there is nothing to count ten days from; the day
  // just written starts the schedule.
  due.Periodic = stored && stored->Day + 10 < today.Day;
  return due;
}

// The whole maintenance is one unit: the control file that says it is done
// goes in with its file requests, notices and kept requests, so that a run
// cut short makes all of it again and one that got past it none.
void RunMaintenance(Run& run) {
  HeldUnit unit(run);
  RetryDeferredRequests(run);
  std::optional<ControlDate> stored = ReadControlFile(run);
  const DosDateTime today = run.Now();
  const MaintenanceDue due = DueMaintenance(stored, today);
  if (due.MonthChange) {
    run.Say(std::string("Writing control file ") + kControlFileName);
    WriteControlFile(run, today);
    RequestRegisteredLists(run);
  }
  if (due.Periodic) PeriodicMaintenance(run, today);
  unit.Commit("the maintenance");
}

}  // namespace zlx
