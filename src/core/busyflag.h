// The busy flag of a node's outbound files: the .bsy file that binkd and the
// other outbound tools create before they touch a node's flow or request
// files, so that no two programs change them at once.
#pragma once

#include <string>

#include "core/run.h"

namespace zlx {

// A flag older than this was left behind by a program that died; it is
// removed, as binkd's kill-old-bsy does (binkd touches the flags of its
// running sessions, so a live one never gets this old).
constexpr int kStaleBusyFlagHours = 12;
// How long the server waits for another program to release a flag.
constexpr int kBusyWaitSeconds = 10;

// Holds base + ".bsy" from construction until destruction, when it could be
// taken; a flag held by another program is waited for once per run.
class BusyFlag {
 public:
  BusyFlag(Run& run, std::string base);
  ~BusyFlag();
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  bool Taken() const { return taken_; }
  // Removes the flag taken; a failure ends the run as any failed file operation.
  void Release();
  const std::string& Path() const { return path_; }

 private:
  bool TakeOrClearStale();
  Run& run_;
  std::string path_;
  bool taken_ = false;
};

}  // namespace zlx
