// Taking and releasing a node's busy flag, with a bounded wait for another
// program and binkd's rule for flags that a crash left behind.
#include "core/busyflag.h"

#include <algorithm>

#include "core/address.h"
#include "core/dates.h"
#include "core/files.h"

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

namespace {

// What the server writes in the flags it takes: the station's address. A
// run holds its station's lock, so a flag of this mark that a run finds
// was left by one of its own that was killed while it held it.
std::string FlagMark(const Run& run) { return "zanderlox " + AddressText(run.config.SystemAddress) + "\r\n"; }

// The flag appears with its mark in one step (written beside it, renamed
// to it unless one is there), so that a run killed while it takes it never
// leaves an unmarked flag, which would hold the node for twelve hours.
bool CreateMarked(Run& run, const std::string& path) {
  const std::string temp = path.substr(0, path.size() - 4) + ".zl$";
  OutFile out(run.disk, temp);
  out.Write(FlagMark(run));
  out.Close();
  if (run.disk.RenameNew(temp, path)) return true;
  run.disk.Remove(temp);
  return false;
}

// Reads no more of another program's flag than the mark is long.
bool IsOwnLeftover(Run& run, const std::string& path) {
  const std::string mark = FlagMark(run);
  try {
    std::string head(mark.size() + 1, '\0');
    std::size_t got = run.disk.OpenRead(path)->Read(head.data(), head.size());
    return got == mark.size() && head.compare(0, got, mark) == 0;
  } catch (const DosError&) {
    return false;  // gone meanwhile, or not to be read: not ours to remove
  }
}

}  // namespace

bool BusyFlag::TakeOrClearStale() {
  if (CreateMarked(run_, path_)) return true;
  if (IsOwnLeftover(run_, path_)) {
    std::string line = "Removing busy flag " + path_ + " that an interrupted run left.";
    run_.Say(line);
    run_.Log(line);
    run_.disk.Remove(path_);
    return CreateMarked(run_, path_);
  }
  std::optional<DosDateTime> stamp = run_.disk.GetStamp(path_);
  if (!stamp) return CreateMarked(run_, path_);  // released meanwhile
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
  return CreateMarked(run_, path_);
}

}  // namespace zlx
