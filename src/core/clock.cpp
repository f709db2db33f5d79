// The system clock, and the day arithmetic built on the server's day numbers.
#include "core/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/text.h"

namespace zlx {

DosDateTime SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void Clock::Pause(int seconds) const { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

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

DosDateTime AddSeconds(const DosDateTime& date, int n) {
  long long total = date.Hour * 3600LL + date.Minute * 60 + date.Second + n;
  DosDateTime later = AddDays(date, static_cast<int>(total / 86400));
  total %= 86400;
  later.Hour = static_cast<int>(total / 3600);
  later.Minute = static_cast<int>(total / 60 % 60);
  later.Second = static_cast<int>(total % 60);
  return later;
}

long long SecondsOf(const DosDateTime& d) {
  return TodayNumber(d) * 86400LL + d.Hour * 3600LL + d.Minute * 60 + d.Second;
}

}  // namespace zlx
