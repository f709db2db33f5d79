// The system clock: local time as the server sees it.
#include "core/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zlx {

DosDateTime SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void Clock::Pause(int seconds) const { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace zlx
