// The station check: the configuration and start-up files are read by the
// same code a run uses, over a read-only disk, so that the check and the run
// can never disagree about them; the report after it only reads.
#include "check.h"

#include <new>
#include <set>
#include <string_view>

#include "core/exit_code.h"
#include "core/files.h"
#include "core/readonly_disk.h"
#include "core/run.h"
#include "core/text.h"
#include "filelists/aka.h"
#include "filelists/catalogue.h"
#include "maintenance/control.h"
#include "maintenance/registry.h"
#include "netmail/message.h"
#include "netmail/route.h"
#include "netmail/scan.h"
#include "server.h"
#include "service/texts.h"

namespace zlx {

namespace {

// A name that no run creates, used only to ask whether a directory takes new files.
constexpr const char* kProbeName = "zandrchk.$$$";

std::string JoinedWith(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : between) + w;
  return text;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text = JoinedWith(words, ", ");
  return text.empty() ? "none" : text;
}

// The lists are kept newest line first; the sysop reads them in file order.
template <typename T, typename Text>
std::string InFileOrder(const std::vector<T>& items, Text text) {
  std::vector<std::string> words;
  // AddAka and the ALIAS line insert at the front, so walking from rbegin restores the order of
  // reading: A, B, C are stored as C, B, A and shown as A, B, C.
  for (auto it = items.rbegin(); it != items.rend(); ++it) words.push_back(text(*it));
  return Joined(words);
}

// "1 rule", "2 rules".
std::string Counted(int n, const std::string& noun) { return IntText(n) + " " + noun + (n == 1 ? "" : "s"); }

// Hides the TwoDigits of core/dates.h for calls inside this unnamed namespace; a call from
// CheckStation, outside it, would be ambiguous. Unlike that one it does not reduce modulo 100.
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + IntText(v); }

std::string IsoDate(const DosDateTime& d) {
  return IntText(d.Year) + "-" + TwoDigits(d.Month) + "-" + TwoDigits(d.Day);
}

// What would make a run not do what the station's files say, although it
// starts: each a short phrase for the closing "Check failed: " line.
using Faults = std::vector<std::string>;

// A run writes replies, notices, moved lists, flow files and backups into
// these; one that takes no new file would end such a run with a runtime error.
void ReportDirectory(Run& run, Faults& faults, const std::string& label, const std::string& dir) {
  if (dir.empty()) {
    run.Say(label + ": none");
    return;
  }
  run.Say(label + ": " + dir);
  if (int code = run.disk.ProbeWrite(JoinPath(dir, kProbeName))) {
    run.Say("No file can be created in " + dir + " (DOS error " + IntText(code) + "): a run would fail there.");
    faults.push_back("no file can be created in " + dir);
  }
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Every setting in force, defaults included, so that a mistyped keyword
// shows as a setting that is missing.
void ReportSettings(Run& run, Faults& faults) {
  const ServerConfig& c = run.config;
  run.Say("Configuration file: " + c.ConfigFileName);
  run.Say("Address: " + (c.SystemAddress.Zone == -1 ? std::string("none") : AddressText(c.SystemAddress)));
  run.Say("AKAs: " + InFileOrder(c.AkaList, [](const NodeAddress& a) { return AddressText(a); }));
  run.Say("Aliases: " + InFileOrder(c.AliasList, [](const std::string& n) { return n.empty() ? "(empty)" : n; }));
  run.Say("Origin: " + (c.OriginLine.empty() ? std::string("(empty)") : c.OriginLine));
  run.Say("Zones: " + Joined([&] {
            std::vector<std::string> zones;
            for (const ZoneEntry& z : run.zones) zones.push_back(z.ZoneText + " " + z.Description);
            return zones;
          }()));
  run.Say(c.Mailer == MailerKind::FrontDoor ? "Mailer: FRONTDOOR (file requests go out as netmail)"
                                 : "Mailer: BINKLEY (file requests as .flo and .req files in the outbound)");
  ReportDirectory(run, faults, "Netmail directory", c.NetmailPath);
  ReportDirectory(run, faults, "Netfiles directory", c.NetfilesPath);
  ReportDirectory(run, faults, "File-list directory", c.FileListPath);
  if (c.Mailer != MailerKind::FrontDoor || !c.OutboundPath.empty())
    ReportDirectory(run, faults, "Outbound directory", c.OutboundPath);
  if (c.BackupEnabled) ReportDirectory(run, faults, "Backup directory", c.BackupPath);
  else run.Say("Backup: off");
  run.Say("Log: " + (c.LogEnabled ? c.LogFileName : std::string("off")));
  run.Say("Kill when sent: " + OnOff(c.KillSent) + (c.KillSent ? "" : " (NOKILLSEND)"));
  run.Say("Most messages in one reply (MAXREPLY): " + (c.MaxReply == 0 ? std::string("no limit") : IntText(c.MaxReply)));
  run.Say(c.ForcePhone ? "Telephone numbers in file lists (PHONEFORMAT): " + c.PhoneFormat
                       : std::string("Telephone numbers in file lists: digits and \"-\" (NOFORCEPHONE)"));
  run.Say(c.Flush ? "Flushing: on (what a run has done survives a power cut)"
                  : "Flushing: off (NOFLUSH: a power cut may lose or repeat what a run did)");
  run.Say("Message of the day: " + (c.MotdFileName.empty() ? std::string("none") : c.MotdFileName));
}

// A text file copied into replies: a run that cannot read it ends with a
// runtime error at the first request that wants it. Bare LF line ends reach
// the replies as they are, which readers show as one long line.
void CheckTextFile(Run& run, Faults& faults, const std::string& name) {
  if (name.empty() || FileMissing(run.disk, name)) return;  // the start-up checks speak of those
  bool bareLf = false;
  try {
    std::unique_ptr<ReadHandle> in = run.disk.OpenRead(name);
    char buffer[16384];
    char last = 0;
    for (std::size_t n; !bareLf && (n = in->Read(buffer, sizeof buffer)) > 0;)
      for (std::size_t i = 0; i < n && !bareLf; last = buffer[i++]) bareLf = buffer[i] == '\n' && last != '\r';
  } catch (const DosError& e) {
    run.Say(name + " cannot be read (DOS error " + IntText(e.Code) + "): a run would end with Runtime error " +
            IntText(e.Code) + " when a reply wants it.");
    faults.push_back(name + " cannot be read");
    return;
  }
  if (bareLf)
    run.Say("Warning: " + name + " has line ends without CR (bare LF); replies would carry them so. "
            "Convert it to CR LF (unix2dos).");
}

void CheckTextFiles(Run& run, Faults& faults) {
  CheckTextFile(run, faults, kHelpFileName);
  CheckTextFile(run, faults, kInfoFileName);
  CheckTextFile(run, faults, run.config.MotdFileName);
}

// Settings that a run would go on without: every configuration file named
// on the command line must be there, and every line of the one read must
// have set something.
void CheckConfigurationLines(Run& run, Faults& faults, const std::vector<std::string>& args) {
  for (const std::string& name : ConfigFileArguments(args))
    if (FileMissing(run.disk, name)) faults.push_back("the configuration file \"" + name + "\" does not exist");
  if (int n = run.config.LinesNotTaken)
    faults.push_back(Counted(n, "line") + " of " + run.config.ConfigFileName + " set nothing (see above)");
}

// The run opens the log for appending, or creates it, right after the
// start-up checks; a log it cannot open ends the run at once.
bool CheckLogFile(Run& run) {
  if (!run.config.LogEnabled) return true;
  // The probe uses the log's own name and not kProbeName, because this very file has to open.
  int code = run.disk.ProbeWrite(run.config.LogFileName);
  if (code == 0) return true;
  run.Say("Log file " + run.config.LogFileName + " cannot be opened: a run would end with Runtime error " +
          IntText(code) + ".");
  return false;
}

int RegistryLines(Run& run) {
  TextReader reader(run.disk, kRegistryFileName);
  int lines = 0;
  // Lines without a first word are left out, so blank lines do not raise the number of nodes.
  for (std::string line; reader.ReadLine(line);)
    if (!ExtractWord(line, 1).empty()) ++lines;
  return lines;
}

void ReportDataFiles(Run& run) {
  if (FileMissing(run.disk, kRegistryFileName))
    run.Say(std::string("Registry ") + kRegistryFileName + ": missing");
  else
    run.Say(std::string("Registry ") + kRegistryFileName + ": " + Counted(RegistryLines(run), "registered node"));

  std::optional<RouteFileCheck> route = CheckRouteFile(run);
  if (!route)
    run.Say(std::string("Route file ") + kRouteFileName + ": missing, a run creates it with NORM ALL");
  else
    run.Say(std::string("Route file ") + kRouteFileName + ": " + Counted(route->Rules, "rule") +
            (route->BadLines ? ", " + Counted(route->BadLines, "line") + " without a command, ignored" : ""));

  // ReadControlFile gives no value both for an absent file and for one without a date, so absence
  // is asked separately to tell the two apart in the report.
  const bool controlMissing = FileMissing(run.disk, kControlFileName);
  std::optional<ControlDate> stored = ReadControlFile(run);
  MaintenanceDue due = DueMaintenance(stored, run.Now());
  std::string found = stored ? "last maintenance on " + TwoDigits(stored->Day) + "/" + TwoDigits(stored->Month) +
                                   " (day/month)"
                      : controlMissing ? std::string("missing")
                                       : std::string("no date of a last maintenance");
  std::string next = due.MonthChange && due.Periodic ? "the file requests of the month and the periodic notices"
                     : due.MonthChange                ? "the file requests of the month"
                     : due.Periodic                   ? "the periodic notices"
                                                      : "no maintenance";
  run.Say(std::string("Control file ") + kControlFileName + ": " + found + "; a run today does " + next);
}

// Files that end in .asf but are not named as lists are never served (nor
// shown by LISTNODES or the web site); the sysop is told where they are.
void ReportStrays(Run& run, const std::string& dir, const std::vector<std::string>& strays,
                  const std::string& fate) {
  for (const std::string& name : strays)
    run.Say("Warning: " + name + " in " + dir + " is not named as a file list (a node's list name and .asf); " +
            fate + ".");
}

void ReportLists(Run& run) {
  const DosDateTime today = run.Now();
  FileListScan scan = ScanFileLists(run.disk, run.config.FileListPath);
  ReportStrays(run, run.config.FileListPath, scan.Strays, "it is left out of the lists served");
  const FileListCatalogue& onHand = scan.Lists;
  run.Say("File lists on hand: " + IntText(static_cast<int>(onHand.size())));
  for (const std::string& name : onHand) {
    std::string path = JoinPath(run.config.FileListPath, name + ".asf");
    std::optional<DosDateTime> stamp = run.disk.GetStamp(path);
    std::string dated = stamp ? IsoDate(*stamp) + ", " + Counted(ListAge(today, FileDateText(*stamp)), "day") + " old"
                              : std::string("no date");
    run.Say("  " + AddressText(ListNameToAddress(name)) + "  " + name + ".asf  " + dated);
  }
  if (run.config.NetfilesPath.empty()) return;
  FileListScan arrived = ScanFileLists(run.disk, run.config.NetfilesPath);
  ReportStrays(run, run.config.NetfilesPath, arrived.Strays, "a run renames it to .bad");
  const FileListCatalogue& waiting = arrived.Lists;
  std::vector<std::string> names;
  for (const std::string& name : waiting) names.push_back(name + ".asf");
  run.Say("New file lists waiting: " + IntText(static_cast<int>(waiting.size())) +
          (waiting.empty() ? "" : " (" + Joined(names) + ")"));
}

void ReportRequests(Run& run) {
  const std::string& dir = run.config.NetmailPath;
  NumberRange range = ScanNetmail(run.disk, dir);
  int messages = 0;
  std::vector<std::string> requests;
  // Without a positive Lowest the loop never starts, and the report says 0 messages.
  for (int n = range.Lowest; range.Lowest > 0 && n <= range.Highest; ++n) {
    std::string path = MessagePath(dir, n);
    // Numbers between Lowest and Highest may be unused, so only files that exist are counted: 2 to
    // 5 with 4 absent makes 3 messages.
    if (FileMissing(run.disk, path)) continue;
    ++messages;
    if (IsForServer(run, path)) requests.push_back(IntText(n) + ".msg");
  }
  run.Say("Netmail: " + Counted(messages, "message") + ", " + Counted(static_cast<int>(requests.size()), "request") +
          " for the server" + (requests.empty() ? "" : " (" + Joined(requests) + ")"));
}

// The nodes of the example station that the package ships beside the
// program: a station copied from it still holds them, and its first run
// would write to them (a file request to a node of the example's registry).
const std::set<std::string>& ExampleAddresses() {
  static const std::set<std::string> addresses{
      "1:234/1",  "2:270/1",  "3:633/1",   "1:234/5",  "1:234/12", "1:234/17", "1:234/20", "1:234/30",
      "1:234/66", "1:105/0",  "1:105/42",  "1:105/43", "2:270/5",  "2:280/5",  "2:280/100", "3:632/7"};
  return addresses;
}

// The example's addresses among the words of a text: runs of digits, ":",
// "/" and "." with a closing full stop left off.
std::set<std::string> ExampleAddressesIn(std::string_view text) {
  std::set<std::string> found;
  auto addressChar = [](char c) { return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.'; };
  for (std::size_t i = 0; i < text.size();) {
    if (!addressChar(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && addressChar(text[end])) ++end;
    std::string word(text.substr(i, end - i));
    while (!word.empty() && word.back() == '.') word.pop_back();
    if (ExampleAddresses().count(word)) found.insert(word);
    i = end;
  }
  return found;
}

// The example addresses in a data file of the station; a long file is
// read in pieces, with an address cut between two pieces read whole.
std::set<std::string> ExampleAddressesInFile(Run& run, const std::string& name) {
  std::set<std::string> found;
  if (name.empty() || FileMissing(run.disk, name)) return found;
  std::unique_ptr<ReadHandle> in = run.disk.OpenRead(name);
  std::string carry;
  char buffer[16384];
  for (std::size_t n; (n = in->Read(buffer, sizeof buffer)) > 0;) {
    std::string piece = carry + std::string(buffer, n);
    std::size_t cut = piece.find_last_of(" \t\r\n");
    if (cut == std::string::npos || piece.size() - cut > 64) cut = piece.size();
    else ++cut;
    found.merge(ExampleAddressesIn(std::string_view(piece).substr(0, cut)));
    carry = piece.substr(cut);
  }
  found.merge(ExampleAddressesIn(carry));
  return found;
}

std::vector<std::string> ListNodes(Run& run, const std::string& dir) {
  std::vector<std::string> nodes;
  if (dir.empty()) return nodes;
  for (const std::string& name : BuildFileListCatalogue(run.disk, dir)) {
    std::string node = AddressText(ListNameToAddress(name));
    if (ExampleAddresses().count(node)) nodes.push_back(node + " (" + name + ".asf)");
  }
  return nodes;
}

// A station copied from the example and not yet cleared of its data: each
// place that still names one of its nodes, with the nodes it names.
void WarnOfExampleData(Run& run) {
  auto warn = [&](const std::string& where, const std::vector<std::string>& nodes) {
    if (!nodes.empty())
      run.Say("Warning: " + where + " holds the example station's nodes: " + Joined(nodes) +
              "; clear them out (zanderlox --init makes a station without them).");
  };
  auto inFile = [&](const std::string& name) {
    std::set<std::string> found = ExampleAddressesInFile(run, name);
    return std::vector<std::string>(found.begin(), found.end());
  };
  std::vector<std::string> own;
  if (run.config.SystemAddress.Zone != -1 && ExampleAddresses().count(AddressText(run.config.SystemAddress)))
    own.push_back(AddressText(run.config.SystemAddress));
  for (auto a = run.config.AkaList.rbegin(); a != run.config.AkaList.rend(); ++a)
    if (ExampleAddresses().count(AddressText(*a))) own.push_back(AddressText(*a));
  warn(run.config.ConfigFileName + " (NODE, AKA)", own);
  warn(kRegistryFileName, inFile(kRegistryFileName));
  warn(kRouteFileName, inFile(kRouteFileName));
  warn(kAkaFileName, inFile(kAkaFileName));
  warn("the file-list directory", ListNodes(run, run.config.FileListPath));
  warn("the netfiles directory", ListNodes(run, run.config.NetfilesPath));
  for (const std::string& text : {std::string(kHelpFileName), std::string(kInfoFileName), run.config.MotdFileName})
    if (!text.empty()) warn(text, inFile(text));
}

void ReportStation(Run& run, Faults& faults, bool started) {
  ReportSettings(run, faults);
  if (!started) return;
  CheckTextFiles(run, faults);
  ReportDataFiles(run);
  WarnOfExampleData(run);
  if (int code = run.disk.ProbeWrite(kProbeName))
    run.Say("Warning: no file can be created in the station directory (DOS error " + IntText(code) +
            "); the data files are rewritten there.");
  ReportLists(run);
  ReportRequests(run);
}

// The console itself may be what failed, so this line is written plainly.
void LastLine(std::ostream& console, const std::string& line) {
  console << line << "\r\n";
  console.flush();
}

}  // namespace

int CheckStation(const std::vector<std::string>& args, Disk& disk, const Clock& clock,
                 std::ostream& console) {
  ReadOnlyDisk readOnly(disk);
  Run run(readOnly, clock, console);
  try {
    ShowBanner(console);
    run.Say("Checking the station; no file is changed.");
    bool started = StartUpChecks(run, args);
    started = CheckLogFile(run) && started;
    Faults faults;
    CheckConfigurationLines(run, faults, args);
    ReportStation(run, faults, started);
    for (const std::string& change : readOnly.Withheld()) run.Say("A run would " + change + ".");
    if (started && faults.empty()) {
      run.Say("Check passed: a run would start.");
      return 0;
    }
    if (started) run.Say("Check failed: a run would start, but " + JoinedWith(faults, "; ") + ".");
    else run.Say("Check failed: a run would stop at start-up with errorlevel 3.");
    return Code(ExitCode::StartupFailed);
  } catch (const DosError& e) {
    LastLine(console, e.what());
  } catch (const std::bad_alloc&) {
    LastLine(console, "Runtime error 203 (out of memory)");
  }
  LastLine(console, "Check failed: a run would stop.");
  return Code(ExitCode::StartupFailed);
}

}  // namespace zlx
