// The program and its run sequence: one invocation is one complete pass over
// the station, ending with an errorlevel for the calling batch file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dosfs.h"
#include "core/run.h"

namespace zlx {

enum Errorlevel : int {
  kNoInboundNetmail = 0,
  kNothingServed = 1,
  kRequestsServed = 2,
  kStartupFailed = 3,
  // Another run holds the station's lock; this one did nothing.
  kStationBusy = 7,
};

// The file in the station directory that a run holds locked from start to end.
inline constexpr const char* kLockFileName = "zandrlox.lck";

void ShowBanner(std::ostream& console);
// Reads the -c option (the last one naming an existing file wins).
void ParseCommandLine(Run& run, const std::vector<std::string>& args);
// The whole run sequence; returns the errorlevel. File failures propagate as DosError.
int RunServer(Run& run, const std::vector<std::string>& args);
// Banner, run, "Exiting with errorlevel N"; a failed file operation ends the
// run with "Runtime error N" and N as the exit code.
int ProgramMain(const std::vector<std::string>& args, Disk& disk, const Clock& clock,
                std::ostream& console);

}  // namespace zlx
