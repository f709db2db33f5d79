// Requests that stop the service: a stored message whose handling has ended
// several runs in a row the same way is set aside as n.bad, so that the
// requests after it are served. Transient faults do not count against it;
// a full disk at the same message does, as the message may be what fills it.
#pragma once

#include <optional>
#include <string>

#include "core/run.h"

namespace zlx {

inline constexpr const char* kFailureFileName = "zandrlox.flr";
inline constexpr const char* kFailureTempName = "zandrflr.$$$";
// Runs in a row that a message may end the same way before it is set aside.
constexpr int kRunsBeforeSetAside = 3;

// The message that ended the last runs, identified by its path and
// modification time, how those runs ended, and how many in a row did so.
struct FailureStreak {
  std::string Message;
  std::string Stamp;
  std::string Ending;
  int Runs = 0;
};

std::optional<FailureStreak> ReadFailureStreak(Disk& disk);
// True for failures that say nothing about the message being handled: too
// many open files, message numbers used up.
bool IsTransientFailure(int code);
// A full disk: it counts when it ends the runs at the same message alike,
// but it breaks no streak of another ending there.
bool IsFullDisk(int code);
// Called as a run ends with a failure while run.handling names a message.
// A full disk (fullDisk) leaves a streak of another ending at the same
// message as it is. Never throws: the failure being reported is the one
// that matters.
void RecordFailedRun(Run& run, const std::string& ending, bool fullDisk = false);
// Sets the message at path aside when the streak names it and has reached
// kRunsBeforeSetAside; true when it did.
bool SetAsideIfStuck(Run& run, const std::string& path, const std::optional<FailureStreak>& streak);
// A run that ends normally breaks every streak.
void EndFailureStreak(Run& run);

}  // namespace zlx
