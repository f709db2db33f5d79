// The run sequence, top to bottom: configuration and start-up checks, log,
// netmail scan, maintenance, list intake, catalogue, then every request.
#include "server.h"

#include <algorithm>
#include <new>

#include "core/posix_disk.h"
#include "core/text.h"
#include "filelists/catalogue.h"
#include "filelists/intake.h"
#include "maintenance/control.h"
#include "netmail/message.h"
#include "netmail/replyrecord.h"
#include "netmail/request.h"
#include "netmail/scan.h"
#include "netmail/setaside.h"
#include "service/commands.h"
#include "service/dispatch.h"
#include "service/search/rules.h"
#include "service/texts.h"

namespace zlx {

void ShowBanner(std::ostream& console) {
  Say(console, std::string("Zanderlox - Archive Server Processor V") + kVersion +
                   "         Netmail file-list service for FTN networks");
  Say(console, "Written for the sysops who keep their nodes' file lists searchable.");
}

std::vector<std::string> ConfigFileArguments(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.compare(0, 2, "-c") != 0) continue;
    // "-c FILE", as the other programs of a station take it, is "-cFILE";
    // an option after a bare "-c" is no file name.
    if (arg.size() == 2 && i + 1 < args.size() && args[i + 1].compare(0, 1, "-") != 0) names.push_back(args[++i]);
    else names.push_back(arg.substr(2));
  }
  return names;
}

void ReadProgramOptions(Run& run, const std::vector<std::string>& args) {
  for (const std::string& name : ConfigFileArguments(args)) {
    if (FileMissing(run.disk, name)) run.Say("Error opening " + name + " as configuration file.");
    else run.config.ConfigFileName = name;
  }
}

namespace {

// IsForServer, with a FIFO, a device or a directory under a message's name
// passed over with a line: it is no message, and opening it must neither
// hang the run nor end it before the messages after it are served.
bool ForServer(Run& run, const std::string& path) {
  try {
    return IsForServer(run, path);
  } catch (const NotAFile&) {
    const std::string line = "Passed over " + path + ": not an ordinary file.";
    run.Say(line);
    run.Log(line);
    return false;
  }
}

// Copies a request into the backup directory under a temporary name; the
// copy goes in place as number (or the next free one) with the reply. A copy
// past 32767 would be no message the next scan counts, and the next run
// would number its copies over it.
UnplacedMessage CopyForBackup(Run& run, const std::string& path, int number) {
  if (number > 32767) throw NetmailFull("backup");
  const std::string temp = UnplacedMessagePath(run.config.BackupPath, number);
  try {
    CopyFile(run.disk, path, temp);
    run.disk.Flush(temp);
  } catch (const DosError&) {
    RemoveLeftover(run.disk, temp);
    throw;
  }
  return {temp, static_cast<int16_t>(number)};
}

// Backs up, parses and answers one request message. The message is removed,
// and its backup copy put in place, together with putting its reply in
// place: a run that dies before leaves it to be served (and copied) again,
// and one that dies after has answered it.
void ServeMessage(Run& run, const std::string& path, int& backupNumber,
                  const FileListCatalogue& catalogue) {
  UnplacedMessage backup;
  if (run.config.BackupEnabled) backup = CopyForBackup(run, path, backupNumber++);
  InboundRequest request = ParseRequest(run, path, kRequestWords);
  request.BackupCopy = backup;
  // What the commands change (a registration's registry line, its file
  // request) goes in with the reply, never before it.
  HeldUnit unit(run);
  ServeRequest(run, request, catalogue);
  unit.Commit("the work of " + path);
}

}  // namespace

bool StartUpChecks(Run& run, const std::vector<std::string>& args) {
  if (!args.empty()) ReadProgramOptions(run, args);
  ReadConfigFile(run.disk, run.console, run.config, run.zones);
  // Both checks always run, so that the console shows every problem at once.
  bool configOk = CheckServerConfig(run.console, run.config);
  bool filesOk = CheckStartupFiles(run);
  return configOk && filesOk;
}

ExitCode RunServer(Run& run, const std::vector<std::string>& args) {
  ExitCode errorlevel = ExitCode::NothingServed;
  if (!StartUpChecks(run, args)) return ExitCode::StartupFailed;
  // Flushing is the real disk's to leave out; the others have nothing to flush.
  if (!run.config.Flush)
    if (auto* real = dynamic_cast<RealDisk*>(&run.disk)) real->SetFlushing(false);

  if (run.config.LogEnabled) run.log.Open(run.disk, run.config.LogFileName);
  CompleteInterruptedReply(run);
  RemoveLeftoverResultFiles(run);
  NumberRange inbound = ScanNetmail(run.disk, run.config.NetmailPath);
  // By the old convention of *.msg areas, 1.msg is the tosser's high-water
  // mark: never exported, and overwritten by a tosser that keeps the mark
  // there. So the run's first message is 2.msg at the lowest.
  run.counter = std::max<int16_t>(inbound.Highest, kHighWaterMessageNumber);
  RunMaintenance(run);
  TakeInFileLists(run);
  FileListCatalogue catalogue = BuildFileListCatalogue(run.disk, run.config.FileListPath);

  if (inbound.Lowest == 0) {
    run.Say("No inbound netmail.");
    errorlevel = ExitCode::NoInboundNetmail;
  } else {
    int backupNumber = 1;
    if (run.config.BackupEnabled) backupNumber = ScanNetmail(run.disk, run.config.BackupPath).Highest + 1;
    const int lastNumber = run.counter;
    const std::optional<FailureStreak> streak = ReadFailureStreak(run.disk);
    for (int n = inbound.Lowest; n <= lastNumber; ++n) {
      std::string path = MessagePath(run.config.NetmailPath, n);
      if (FileMissing(run.disk, path) || SetAsideIfStuck(run, path, streak)) continue;
      run.handling = path;
      if (ForServer(run, path)) {
        ServeMessage(run, path, backupNumber, catalogue);
        errorlevel = ExitCode::RequestsServed;
      }
      run.handling.clear();
    }
  }
  EndFailureStreak(run);
  run.Log("Successful completion.");
  run.log.Close();
  return errorlevel;
}

namespace {

// The last console line of a run that failed; the console may be the very
// thing that failed, so nothing more is reported if it cannot be written.
int EndRun(std::ostream& console, std::string_view line, int code) {
  console << line << "\r\n";
  console.flush();
  return code;
}

}  // namespace

int ProgramMain(const std::vector<std::string>& args, Disk& disk, const Clock& clock,
                std::ostream& console) {
  Run run(disk, clock, console);
  // Held to the very end, past the failure handling below, which may still
  // write the station's failure streak.
  std::unique_ptr<FileLock> lock;
  try {
    ShowBanner(console);
    const bool lockFileNew = FileMissing(disk, kLockFileName);
    lock = disk.TryLock(kLockFileName);
    if (!lock) {
      // A cron job overlapping a run started by hand: the other run does the work.
      Say(console, std::string("Another run holds this station (") + kLockFileName + "); nothing was done.");
      Say(console, "Exiting with errorlevel " + IntText(Code(ExitCode::StationBusy)));
      return Code(ExitCode::StationBusy);
    }
    const int errorlevel = Code(RunServer(run, args));
    // A run that stopped at start-up leaves no file behind: in a directory
    // that is no station yet, not even its lock.
    if (errorlevel == Code(ExitCode::StartupFailed) && lockFileNew) {
      disk.Remove(kLockFileName);
      lock.reset();
    }
    Say(console, "Exiting with errorlevel " + IntText(errorlevel));
    return errorlevel;
  } catch (const DosError& e) {
    if (!IsTransientFailure(e.Code)) RecordFailedRun(run, e.what(), IsFullDisk(e.Code));
    return EndRun(console, e.what(), e.Code);
  } catch (const NetmailFull& e) {
    return EndRun(console, e.what(), Code(ExitCode::MustRenumber));
  } catch (const std::bad_alloc&) {
    const char* line = "Runtime error 203 (out of memory)";
    RecordFailedRun(run, line);
    return EndRun(console, line, Code(ExitCode::OutOfMemory));
  }
}

}  // namespace zlx
