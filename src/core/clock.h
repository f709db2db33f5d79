// The run's view of the date and time, swappable so that tests can fix "now".
#pragma once

#include "core/dates.h"

namespace zlx {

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

}  // namespace zlx
