// The one station builder of the tests, fuzzers and benchmarks: the files and
// directories of a small station, written over any disk.
#pragma once

#include <string>
#include <utility>

#include "core/disk.h"

namespace zlx::test {

// What a station holds beyond the directories netmail, netfiles, filelists
// and outbound, the help and information texts, an empty registry and the
// route file "NORM ALL".
struct StationSpec {
  StationSpec(std::string extraConfig = "") : ExtraConfig(std::move(extraConfig)) {}
  // Lines ended CR LF, appended to zandrlox.cfg after the required settings
  // (server 1:396/1 and the four directories).
  std::string ExtraConfig;
  std::string Origin = "Test Archive Server";
  bool BackupDirectory = true;
  // The bytes of zandrlox.ctl; no control file when empty.
  std::string Control;
};

// Writes a station over any disk: a real one, the memory disk, a faulty one.
void BuildStation(Disk& disk, const StationSpec& layout = {});

}  // namespace zlx::test
