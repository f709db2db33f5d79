// The program and its run sequence: one invocation is one complete pass over
// the station, ending with an errorlevel for the calling batch file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/exit_code.h"
#include "core/files.h"
#include "core/run.h"

namespace zlx {

// The file in the station directory that a run holds locked from start to end.
inline constexpr const char* kLockFileName = "zandrlox.lck";

void ShowBanner(std::ostream& console);
// The configuration files named on the command line, in order: "-cFILE"
// and "-c FILE" alike; a bare "-c" names the empty name.
std::vector<std::string> ConfigFileArguments(const std::vector<std::string>& args);
// Reads the -c option (the last one naming an existing file wins).
void ReadProgramOptions(Run& run, const std::vector<std::string>& args);
// The configuration (command line and file) and the start-up checks of the
// help, information and registry files; true when a run may go on.
bool StartUpChecks(Run& run, const std::vector<std::string>& args);
// The whole run sequence; returns the errorlevel. File failures propagate as DosError.
ExitCode RunServer(Run& run, const std::vector<std::string>& args);
// Banner, run, "Exiting with errorlevel N"; a failed file operation ends the
// run with "Runtime error N" and N as the exit code.
int ProgramMain(const std::vector<std::string>& args, Disk& disk, const Clock& clock,
                std::ostream& console);

}  // namespace zlx
