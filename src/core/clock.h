// The run's view of the date and time, swappable so that tests can fix "now".
#pragma once

#include "core/dosfs.h"

namespace zlx {

DosDateTime AddSeconds(const DosDateTime& date, int n);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime Now() const = 0;
  // Waits the given number of seconds (a bounded wait for another program).
  virtual void Pause(int seconds) const;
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
  // Time moves on by the pause, at once.
  void Pause(int seconds) const override { now_ = AddSeconds(now_, seconds); }

 private:
  mutable DosDateTime now_;
};

// Days since 1 January 1970 of a date with a four-digit year.
int TodayNumber(const DosDateTime& now);
// The date n days after the given one (n may be negative).
DosDateTime AddDays(const DosDateTime& date, int n);
// The date and time n seconds after the given one (n >= 0).
DosDateTime AddSeconds(const DosDateTime& date, int n);
// Seconds from the start of 1970 to a date and time, by the day numbers.
long long SecondsOf(const DosDateTime& date);

}  // namespace zlx
