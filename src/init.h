// zanderlox --init: a new station for a sysop's own node, with nothing of
// the example station in it, ready for zanderlox --check.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/disk.h"

namespace zlx {

// zanderlox --init DIR --address Z:N/F --name TEXT --sysop TEXT: makes DIR
// (or fills an existing directory that holds no station) with a
// configuration for that address, an empty registry, the default route
// file, generic help and information texts, a message of the day and the
// station's directories. Refuses a directory that holds a station, and
// writes nothing then. Returns 0 when made, 3 when refused.
int InitStation(const std::vector<std::string>& args, Disk& disk, std::ostream& console);

}  // namespace zlx
