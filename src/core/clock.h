// The run's view of the date and time, swappable so that tests can fix "now".
#pragma once

#include "core/dosfs.h"

namespace zlx {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime Now() const = 0;
};

// Local time from the system clock.
class SystemClock : public Clock {
 public:
  DosDateTime Now() const override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(DosDateTime now) : now_(now) {}
  DosDateTime Now() const override { return now_; }
  void Set(DosDateTime now) { now_ = now; }

 private:
  DosDateTime now_;
};

// Days since 1 January 1970 of a date with a four-digit year.
int TodayNumber(const DosDateTime& now);
// The date n days after the given one (n may be negative).
DosDateTime AddDays(const DosDateTime& date, int n);

}  // namespace zlx
