// zanderlox: one complete run of the netmail archive server in the current directory.
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "core/posix_disk.h"
#include "core/version.h"
#include "init.h"
#include "server.h"

namespace {

// Shown for --help alone. The options, the default file name and the exit codes stand here as
// plain text tied to nothing in the code, so a changed option or return value has to be repeated
// here by hand.
const char kUsage[] =
    "Usage: zanderlox [-cFILE | -c FILE]\n"
    "       zanderlox --check [-cFILE | -c FILE]\n"
    "       zanderlox --init DIR --address Z:N/F --name NAME --sysop NAME\n"
    "\n"
    "Runs one complete pass of the Zanderlox netmail archive server in the\n"
    "current directory: maintenance, intake of new file lists, and a reply to\n"
    "every request message addressed to the server in the netmail directory.\n"
    "\n"
    "  -cFILE, -c FILE\n"
    "             read the configuration from FILE instead of zandrlox.cfg\n"
    "  --check    check the configuration and the start-up files as a run\n"
    "             would, report every setting and the station, and exit with 0\n"
    "             when a run would start and do what its files say, 3 when not;\n"
    "             no file is changed\n"
    "  --init DIR make a new station in DIR for your own address (Z:N/F), with\n"
    "             your station's and your own name in its texts: an empty\n"
    "             registry, no lists, the route NORM ALL; exits with 3, writing\n"
    "             nothing, when DIR already holds a station\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit codes: 0 no inbound netmail, 1 netmail but none for the server,\n"
    "2 requests served, 3 start-up check failed, 7 another run holds the\n"
    "station (nothing done), 9 netmail or backup directory must be renumbered,\n"
    "203 out of memory, other values a DOS error number of a failed file\n"
    "operation.\n";

}  // namespace

// Picks one mode from the arguments and returns its result as the exit code. --help and --version
// count only when they are the whole command line; with a second word they fall through to the
// later tests.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "zanderlox " << zlx::kVersion << "\n";
    return 0;
  }
  // Has to come before this path's first output, since the effect of a later call is left to the
  // implementation. The branches above do write, but they return at once.
  std::ios::sync_with_stdio(false);
  zlx::RealDisk disk;
  zlx::SystemClock clock;
  // Tested before the search for --check, and only as the first word, so that a --check among the
  // words after --init goes to InitStation with the rest.
  if (!args.empty() && args[0] == "--init") {
    try {
      return zlx::InitStation(args, disk, std::cout);
    } catch (const zlx::DosError& e) {
      std::cout << e.what() << "\r\n";
      // The error number itself becomes the exit code, one of the "other values" of the usage
      // text.
      return e.Code;
    }
  }
  // Found at any position, so "-c FILE --check" and "--check -c FILE" both check instead of
  // starting a run.
  for (const std::string& arg : args)
    if (arg == "--check") return zlx::CheckStation(args, disk, clock, std::cout);
  return zlx::ProgramMain(args, disk, clock, std::cout);
}
