// zanlist, the member node's cataloguer: one run reads the settings, catalogues
// every area and writes the node's file list, and sends it when asked.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/files.h"

namespace zlx {

enum class ZanlistExit : int {
  Written = 0,
  BadSettings = 1,  // nothing written
  OutboundBusy = 2,  // the list is written, but the server's busy flag stayed held: not sent
};

// The full host path of a path the program uses, as the mailer must be told it.
using HostPathOf = std::function<std::string(const std::string&)>;

// The whole run; returns the exit code. A failed file operation ends the run
// with "Runtime error N" and N as the exit code, and leaves any older list in place.
int ZanlistMain(const std::vector<std::string>& args, Disk& disk, const Clock& clock, std::ostream& console,
                const HostPathOf& hostPathOf);

extern const char kZanlistUsage[];

}  // namespace zlx
