// A small in-memory station that the fuzz targets run the server's readers on.
#pragma once

#include <sstream>
#include <string>

#include "support/fixed_clock.h"
#include "core/clock.h"
#include "support/memory_disk.h"
#include "core/run.h"

namespace zlx::fuzz {

struct Station {
  Station() : clock(DosDateTime{2026, 12, 22, 12, 0, 0}), run(disk, clock, console) {
    for (const char* dir : {"netmail", "netfiles", "filelists", "outbound"}) disk.MakeDirectory(dir);
    disk.Put("zandrlox.rte", "NORM ALL\r\n");
    disk.Put("zandrhlp.txt", "help\r\n");
    disk.Put("zandrreg.txt", "info\r\n");
    disk.Put("zandrlox.reg", "");
    run.config.SystemAddress = NodeAddress{1, 396, 1, 0};
    run.config.AkaList = {NodeAddress{2, 250, 5, 0}};
    run.config.AliasList = {"FILEFINDER"};
    run.config.NetmailPath = "netmail";
    run.config.NetfilesPath = "netfiles";
    run.config.FileListPath = "filelists";
    run.config.OutboundPath = "outbound";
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
