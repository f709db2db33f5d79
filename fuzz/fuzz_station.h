// A small in-memory station that the fuzz targets run the server's readers on.
#pragma once

#include <sstream>
#include <string>

#include "core/config.h"
#include "core/run.h"
#include "support/fixed_clock.h"
#include "support/memory_disk.h"
#include "support/station_builder.h"

namespace zlx::fuzz {

struct Station {
  Station() : clock(DosDateTime{2026, 12, 22, 12, 0, 0}), run(disk, clock, console) {
    test::BuildStation(disk, {"AKA 2:250/5\r\nALIAS FILEFINDER\r\n"});
    ReadConfigFile(disk, console, run.config, run.zones);
    console.str("");
  }
  MemoryDisk disk;
  FixedClock clock;
  std::ostringstream console;
  Run run;
};

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace zlx::fuzz
