// The run sequence, top to bottom: configuration and start-up checks, log,
// netmail scan, maintenance, list intake, catalogue, then every request.
#include "server.h"

#include <algorithm>
#include <new>

#include "core/text.h"
#include "filelists/catalogue.h"
#include "filelists/intake.h"
#include "maintenance/control.h"
#include "netmail/message.h"
#include "netmail/request.h"
#include "netmail/scan.h"
#include "service/dispatch.h"
#include "service/texts.h"

namespace zlx {

void ShowBanner(std::ostream& console) {
  Say(console, std::string("Zanderlox - Archive Server Processor V") + kVersion +
                   "         Netmail file-list service for FTN networks");
  Say(console, "Written for the sysops who keep their nodes' file lists searchable.");
}

void ReadProgramOptions(Run& run, const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.compare(0, 2, "-c") != 0) continue;
    std::string name = arg.substr(2);
    if (FileMissing(run.disk, name)) run.Say("Error opening " + name + " as configuration file.");
    else run.config.ConfigFileName = name;
  }
}

namespace {

// Backs up, parses, answers and finally deletes one request message. The
// message is removed only once its reply is complete, so a run that dies on
// the way leaves it to be served again.
void ServeMessage(Run& run, const std::string& path, int& backupNumber,
                  const FileListCatalogue& catalogue) {
  if (run.config.BackupEnabled) {
    // A copy past 32767 would be no message the next scan counts, and the
    // next run would number its copies over it.
    if (backupNumber > 32767) throw NetmailFull("backup");
    CopyFile(run.disk, path, JoinPath(run.config.BackupPath, IntText(backupNumber) + ".msg"));
    ++backupNumber;
  }
  InboundRequest request = ParseRequest(run, path);
  ServeRequest(run, request, catalogue);
  run.disk.Remove(path);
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

  if (run.config.LogEnabled) run.log.Open(run.disk, run.config.LogFileName);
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
    for (int n = inbound.Lowest; n <= lastNumber; ++n) {
      std::string path = MessagePath(run.config.NetmailPath, n);
      if (FileMissing(run.disk, path) || !IsForServer(run, path)) continue;
      ServeMessage(run, path, backupNumber, catalogue);
      errorlevel = ExitCode::RequestsServed;
    }
  }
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
  try {
    ShowBanner(console);
    const int errorlevel = Code(RunServer(run, args));
    Say(console, "Exiting with errorlevel " + IntText(errorlevel));
    return errorlevel;
  } catch (const DosError& e) {
    return EndRun(console, e.what(), e.Code);
  } catch (const NetmailFull& e) {
    return EndRun(console, e.what(), Code(ExitCode::MustRenumber));
  } catch (const std::bad_alloc&) {
    return EndRun(console, "Runtime error 203 (out of memory)", Code(ExitCode::OutOfMemory));
  }
}

}  // namespace zlx
