// What one run of the server works with: the disk, the clock, the console,
// the configuration, the log and the shared message counter.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/config.h"
#include "core/files.h"
#include "core/log.h"
#include "core/processors.h"

namespace zlx {

// The netmail or the backup directory has used up the message numbers (stored
// messages are numbered up to 32767); the run ends with ExitCode::MustRenumber.
struct NetmailFull : std::runtime_error {
  explicit NetmailFull(std::string_view directory = "netmail");
};

struct Run {
  Run(Disk& d, const Clock& c, std::ostream& out) : disk(d), clock(c), console(out) {}

  Disk& disk;
  const Clock& clock;
  std::ostream& console;
  ServerConfig config;
  ZoneList zones;
  LogFile log;
  // The highest message number in the netmail directory; every message the
  // run writes takes the next one.
  int16_t counter = 0;
  // Busy flags found held after a wait in this run: not waited for again.
  std::vector<std::string> busyFlagsHeld;
  // The processors the run may use, asked once.
  unsigned processors = Processors();
  // The stored message being looked at or answered, when the run is at one:
  // a run that fails there counts against that message.
  std::string handling;
  // The unit of work open on the run, when one is: the changes made within
  // it wait for its commit record (see netmail/replyrecord.h).
  HeldChanges* held = nullptr;

  void Say(std::string_view line) const { zlx::Say(console, line); }
  // A log line, written only when logging is on.
  void Log(std::string_view text) {
    if (config.LogEnabled) log.Line(clock, text);
  }
  DosDateTime Now() const { return clock.Now(); }
  // Takes the next message number; throws NetmailFull past 32767.
  int16_t NextMessageNumber();
};

}  // namespace zlx
