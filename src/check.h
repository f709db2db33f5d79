// zanderlox --check: whether a run would start on this station, and what it
// would find there, without changing a file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/disk.h"

namespace zlx {

// The run's own start-up checks over a disk that withholds every change,
// then the log file, then a short report of the station: addresses,
// directories, data files, the lists on hand and the requests waiting.
// Returns 0 when a run would start, 3 when it would not.
int CheckStation(const std::vector<std::string>& args, Disk& disk, const Clock& clock,
                 std::ostream& console);

}  // namespace zlx
