// The station check: the configuration and start-up files are read by the
// same code a run uses, over a read-only disk, so that the check and the run
// can never disagree about them; the report after it only reads.
#include "check.h"

#include <new>

#include "core/exit_code.h"
#include "core/files.h"
#include "core/readonly_disk.h"
#include "core/run.h"
#include "core/text.h"
#include "filelists/catalogue.h"
#include "maintenance/control.h"
#include "maintenance/registry.h"
#include "netmail/message.h"
#include "netmail/route.h"
#include "netmail/scan.h"
#include "server.h"

namespace zlx {

namespace {

// A name that no run creates, used only to ask whether a directory takes new files.
constexpr const char* kProbeName = "zandrchk.$$$";

// The comma depends on whether text is still empty, so an empty word at the front vanishes: "" and
// "A" give "A". ReportSettings therefore turns an empty alias into "(empty)" before it gets here.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ", ") + w;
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

// A run writes replies, notices, moved lists, flow files and backups into
// these; one that takes no new file would end such a run with a runtime error.
void ReportDirectory(Run& run, const std::string& label, const std::string& dir) {
  if (dir.empty()) {
    run.Say(label + ": none");
    return;
  }
  run.Say(label + ": " + dir);
  // ProbeWrite gives 0 for success and a DOS error code otherwise. A refusal is only a warning:
  // nothing is returned, so it cannot turn a passed check into a failed one.
  if (int code = run.disk.ProbeWrite(JoinPath(dir, kProbeName)))
    run.Say("Warning: no file can be created in " + dir + " (DOS error " + IntText(code) + ").");
}

void ReportSettings(Run& run) {
  const ServerConfig& c = run.config;
  run.Say("Configuration file: " + c.ConfigFileName);
  // Zone -1 is the default of SystemAddress and the value CheckServerConfig takes for undefined,
  // so both describe a missing NODE line alike.
  run.Say("Address: " + (c.SystemAddress.Zone == -1 ? std::string("none") : AddressText(c.SystemAddress)));
  run.Say("AKAs: " + InFileOrder(c.AkaList, [](const NodeAddress& a) { return AddressText(a); }));
  run.Say("Aliases: " + InFileOrder(c.AliasList, [](const std::string& n) { return n.empty() ? "(empty)" : n; }));
  run.Say(c.Mailer == MailerKind::FrontDoor ? "Mailer: FRONTDOOR (file requests go out as netmail)"
                                 : "Mailer: BINKLEY (file requests as .flo and .req files in the outbound)");
  ReportDirectory(run, "Netmail directory", c.NetmailPath);
  ReportDirectory(run, "Netfiles directory", c.NetfilesPath);
  ReportDirectory(run, "File-list directory", c.FileListPath);
  // Only FrontDoor without an outbound path skips this line; under Binkley an unset path is still
  // shown, as "none".
  if (c.Mailer != MailerKind::FrontDoor || !c.OutboundPath.empty()) ReportDirectory(run, "Outbound directory", c.OutboundPath);
  if (c.BackupEnabled) ReportDirectory(run, "Backup directory", c.BackupPath);
  else run.Say("Backup: off");
  run.Say("Log: " + (c.LogEnabled ? c.LogFileName : std::string("off")));
  run.Say("Message of the day: " + (c.MotdFileName.empty() ? std::string("none") : c.MotdFileName));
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

void ReportLists(Run& run) {
  // Taken once, so that the ages of all lists are measured against the same day.
  const DosDateTime today = run.Now();
  FileListCatalogue onHand = BuildFileListCatalogue(run.disk, run.config.FileListPath);
  run.Say("File lists on hand: " + IntText(static_cast<int>(onHand.size())));
  for (const std::string& name : onHand) {
    std::string path = JoinPath(run.config.FileListPath, name + ".asf");
    std::optional<DosDateTime> stamp = run.disk.GetStamp(path);
    // ListAge is given the stamp as yymmdd: a file of 5 March 2024 is printed as 2024-03-05 but
    // passed as 240305.
    std::string dated = stamp ? IsoDate(*stamp) + ", " + Counted(ListAge(today, FileDateText(*stamp)), "day") + " old"
                              : std::string("no date");
    // The address comes from the file name alone: 01064001 splits into 01, 064 and 001, which is
    // 1:100/1.
    run.Say("  " + AddressText(ListNameToAddress(name)) + "  " + name + ".asf  " + dated);
  }
  if (run.config.NetfilesPath.empty()) return;
  FileListCatalogue waiting = BuildFileListCatalogue(run.disk, run.config.NetfilesPath);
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

void ReportStation(Run& run, bool started) {
  ReportSettings(run);
  // After a failed start the directory settings may still be empty, so the parts that read those
  // directories and the data files are left out; the settings alone show what to correct.
  if (!started) return;
  ReportDataFiles(run);
  // The probe name has no directory here, so this asks about the current directory.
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
  // Everything below reaches the disk through this wrapper, never through disk itself. It also
  // collects the changes it held back, which are listed after the report. It is declared before
  // run, which uses it, and so outlives it.
  ReadOnlyDisk readOnly(disk);
  Run run(readOnly, clock, console);
  try {
    ShowBanner(console);
    run.Say("Checking the station; no file is changed.");
    bool started = StartUpChecks(run, args);
    // CheckLogFile stands left of && so that it runs, and prints its message, even when the
    // start-up checks have failed. Swapping the two would hide a log problem until the next check.
    started = CheckLogFile(run) && started;
    ReportStation(run, started);
    for (const std::string& change : readOnly.Withheld()) run.Say("A run would " + change + ".");
    if (started) {
      run.Say("Check passed: a run would start.");
      return 0;
    }
    run.Say("Check failed: a run would stop at start-up with errorlevel 3.");
    return Code(ExitCode::StartupFailed);
  } catch (const DosError& e) {
    LastLine(console, e.what());
  } catch (const std::bad_alloc&) {
    LastLine(console, "Runtime error 203 (out of memory)");
  }
  // Both handlers fall through to here, while a finished check has already returned. An error
  // during the report thus fails the check even if start-up had passed.
  LastLine(console, "Check failed: a run would stop.");
  return Code(ExitCode::StartupFailed);
}

}  // namespace zlx
