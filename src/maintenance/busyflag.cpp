// Taking and releasing a node's busy flag, with a bounded wait for another
// program and binkd's rule for flags that a crash left behind.
#include "maintenance/busyflag.h"

#include <algorithm>

#include "core/dates.h"

namespace zlx {

BusyFlag::BusyFlag(Run& run, std::string base) : run_(run), path_(std::move(base) + ".bsy") {
  auto& held = run_.busyFlagsHeld;
  const bool waitedBefore = std::find(held.begin(), held.end(), path_) != held.end();
  for (int waited = 0;; ++waited) {
    if (TakeOrClearStale()) {
      taken_ = true;
      return;
    }
    if (waitedBefore || waited == kBusyWaitSeconds) break;
    run_.clock.Pause(1);
  }
  if (!waitedBefore) held.push_back(path_);
}

void BusyFlag::Release() {
  if (!taken_) return;
  taken_ = false;
  run_.disk.Remove(path_);
}

// On the way out of a failed run the flag is still removed, when it can be,
// so that the mailer is not kept from the node until the flag grows stale.
BusyFlag::~BusyFlag() {
  if (!taken_) return;
  try {
    run_.disk.Remove(path_);
  } catch (const DosError&) {
  }
}

bool BusyFlag::TakeOrClearStale() {
  if (run_.disk.CreateNew(path_)) return true;
  std::optional<DosDateTime> stamp = run_.disk.GetStamp(path_);
  if (!stamp) return run_.disk.CreateNew(path_);  // released meanwhile
  long long age = SecondsOf(run_.Now()) - SecondsOf(*stamp);
  if (age <= kStaleBusyFlagHours * 3600LL) return false;
  std::string line = "Removing stale busy flag " + path_ + " (older than " +
                     std::to_string(kStaleBusyFlagHours) + " hours).";
  run_.Say(line);
  run_.Log(line);
  try {
    run_.disk.Remove(path_);
  } catch (const DosError& e) {
    if (e.Code != Code(DosCode::FileNotFound)) throw;
  }
  return run_.disk.CreateNew(path_);
}

}  // namespace zlx
