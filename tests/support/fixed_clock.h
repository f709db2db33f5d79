// A clock that stands still at a chosen moment, for tests and fuzzers.
#pragma once

#include "core/clock.h"

namespace zlx {

class FixedClock : public Clock {
 public:
  explicit FixedClock(DosDateTime now) : now_(now) {}
  DosDateTime Now() const override { return now_; }
  void Set(DosDateTime now) { now_ = now; }
  // Time moves on by the pause, at once.
  void Pause(int seconds) const override { now_ = AddSeconds(now_, seconds); }

 private:
  mutable DosDateTime now_;
};

}  // namespace zlx
