// zanderlox: one complete run of the netmail archive server in the current directory.
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "core/posix_disk.h"
#include "core/version.h"
#include "server.h"

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The exit codes listed
// here are promises to calling scripts and must stay in step with what ProgramMain and
// CheckStation return.
const char kUsage[] =
    "Usage: zanderlox [-cFILE]\n"
    "       zanderlox --check [-cFILE]\n"
    "\n"
    "Runs one complete pass of the Zanderlox netmail archive server in the\n"
    "current directory: maintenance, intake of new file lists, and a reply to\n"
    "every request message addressed to the server in the netmail directory.\n"
    "\n"
    "  -cFILE     read the configuration from FILE instead of zandrlox.cfg\n"
    "  --check    check the configuration and the start-up files as a run\n"
    "             would, report on the station, and exit with 0 when a run\n"
    "             would start, 3 when not; no file is changed\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit codes: 0 no inbound netmail, 1 netmail but none for the server,\n"
    "2 requests served, 3 start-up check failed, 7 another run holds the\n"
    "station (nothing done), 9 netmail or backup directory must be renumbered,\n"
    "203 out of memory, other values a DOS error number of a failed file\n"
    "operation.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Matches only as the sole argument: "--help -cFILE" makes two, so it falls through to
  // ProgramMain with both words.
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "zanderlox " << zlx::kVersion << "\n";
    return 0;
  }
  // Has to come before the first output on the standard streams; from here on, C stdio output to
  // stdout could appear out of order with std::cout.
  std::ios::sync_with_stdio(false);
  zlx::RealDisk disk;
  zlx::SystemClock clock;
  // --check counts in any position, so "-cFILE --check" and "--check -cFILE" both end here, with
  // the full argument list handed on.
  for (const std::string& arg : args)
    if (arg == "--check") return zlx::CheckStation(args, disk, clock, std::cout);
  return zlx::ProgramMain(args, disk, clock, std::cout);
}
