// Day numbers, the two-digit year window, calendar steps and date texts.
#include "core/dates.h"

#include <ctime>

#include "core/text.h"

namespace zlx {

// Counts days from 1 January 1970 and turns dates into fixed-width texts. A yymmdd text goes
// through WindowedYear and a four-digit date through TodayNumber, but both end in DayNumber, so
// their results can be subtracted to give an age. AddDays leaves the calendar to mktime instead,
// and AddSeconds builds on it. The texts rest on TwoDigits, which keeps each number two characters
// wide.
int DayNumber(int year, int month, int day) {
  static const int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int sum = 0;
  for (int y = 70; y < year; ++y) sum += (y % 4 == 0) ? 366 : 365;
  // The test against 12 keeps a faulty month from a file date inside the table.
  for (int m = 1; m < month && m <= 12; ++m) sum += kMonthLength[m - 1];
  if (month > 2 && year % 4 == 0) sum += 1;
  return sum + day - 1;
}

int WindowedYear(int twoDigitYear) { return twoDigitYear < 80 ? twoDigitYear + 100 : twoDigitYear; }

int TodayNumber(const DosDateTime& now) { return DayNumber(now.Year - 1900, now.Month, now.Day); }

DosDateTime AddDays(const DosDateTime& date, int n) {
  std::tm tm{};
  tm.tm_year = date.Year - 1900;
  tm.tm_mon = date.Month - 1;
  // The day may leave the month, as in 31 + 1 for January; mktime turns that into 1 February.
  tm.tm_mday = date.Day + n;
  // Noon keeps a daylight-saving shift of an hour from moving the result to another day.
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  return DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date.Hour, date.Minute, date.Second};
}

DosDateTime AddSeconds(const DosDateTime& date, int n) {
  long long total = date.Hour * 3600LL + date.Minute * 60 + date.Second + n;
  // From 23:59:50, 20 seconds more make 86410: one day is carried and 10 seconds remain, giving
  // 00:00:10.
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

// Needs at least four characters, since substr throws when its start lies past the end.
int FileDateDayNumber(const std::string& d) {
  return DayNumber(WindowedYear(TextToInt(d.substr(0, 2))), TextToInt(d.substr(2, 2)),
                   TextToInt(d.substr(4, 2)));
}

std::string TwoDigits(int v) {
  v %= 100;
  // The remainder of a negative number is negative in C++; -5 becomes 95, so both digits stay
  // valid.
  if (v < 0) v += 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string FileDateText(const DosDateTime& s) { return TwoDigits(s.Year) + TwoDigits(s.Month) + TwoDigits(s.Day); }

std::string ListDateText(const std::string& date) {
  std::string text;
  text.reserve(8);
  AppendListDateText(text, date);
  return text;
}

void AppendListDateText(std::string& out, std::string_view date) {
  if (date.size() == 6) {
    const char shown[8] = {date[0], date[1], '/', date[2], date[3], '/', date[4], date[5]};
    out.append(shown, sizeof shown);
    return;
  }
  // Other lengths still get both slashes: "2403" gives "24/03/", and anything after the sixth
  // character is dropped.
  for (std::size_t from : {0, 2, 4}) {
    if (from > 0) out += '/';
    if (from < date.size()) out.append(date.substr(from, 2));
  }
}

std::string DateText(const DosDateTime& now) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1 to 12 is shown as Jan, which keeps the index inside the table.
  int m = now.Month >= 1 && now.Month <= 12 ? now.Month - 1 : 0;
  return TwoDigits(now.Day) + " " + kMonths[m] + " " + TwoDigits(now.Year);
}

std::string TimeText(const DosDateTime& now) {
  return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second);
}

std::string TimeStamp(const DosDateTime& now) { return DateText(now) + " " + TimeText(now) + "  "; }

}  // namespace zlx
