// The system clock, and the day arithmetic built on the server's day numbers.
#include "core/clock.h"

#include <ctime>

#include "core/text.h"

namespace zlx {

DosDateTime SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int TodayNumber(const DosDateTime& now) { return DayNumber(now.Year - 1900, now.Month, now.Day); }

DosDateTime AddDays(const DosDateTime& date, int n) {
  std::tm tm{};
  tm.tm_year = date.Year - 1900;
  tm.tm_mon = date.Month - 1;
  tm.tm_mday = date.Day + n;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date.Hour, date.Minute, date.Second};
}

}  // namespace zlx
