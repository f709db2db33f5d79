// The exit codes of a run: the errorlevels a sysop's batch file tests.
#pragma once

namespace zlx {

// Any exit code not named here is the DOS error number of a failed file
// operation (DosCode), printed as "Runtime error N": 2, 3, 4 and 5, 100 for a
// read fault, 101 for a full disk or a console that cannot take a line.
enum class ExitCode : int {
  NoInboundNetmail = 0,
  NothingServed = 1,    // netmail, but none for the server
  RequestsServed = 2,
  StartupFailed = 3,    // a start-up check of the configuration or a data file
  StationBusy = 7,      // another run holds the station's lock; this one did nothing
  MustRenumber = 9,     // the netmail or backup directory used up the message numbers
  OutOfMemory = 203,    // the DOS run-time's own number for a heap that ran out
};

constexpr int Code(ExitCode code) { return static_cast<int>(code); }

}  // namespace zlx
