// The one home of dates: the date type, the day count, the window of
// two-digit years and every date text the server writes.
#pragma once

#include <string>
#include <string_view>

namespace zlx {

// A date and time of day, local time, four-digit year.
struct DosDateTime {
  int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const DosDateTime&) const = default;
};

// Days since 1 January 1970 (day 0); year counted from 1900. Every fourth
// year is a leap year. Computed in full width so that dates past 2059 work.
int DayNumber(int yearsSince1900, int month, int day);
// The year counted from 1900 of a two-digit year: 00-79 are 2000-2079.
int WindowedYear(int twoDigitYear);

// Day number of a file date text yymmdd, two-digit years 00-79 read as 2000-2079.
int FileDateDayNumber(const std::string& dateText);
// Days since 1 January 1970 of a date with a four-digit year.
int TodayNumber(const DosDateTime& now);
// The date n days after the given one (n may be negative).
DosDateTime AddDays(const DosDateTime& date, int n);
// The date and time n seconds after the given one (n >= 0).
DosDateTime AddSeconds(const DosDateTime& date, int n);
// Seconds from the start of 1970 to a date and time, by the day numbers.
long long SecondsOf(const DosDateTime& date);

// Two decimal digits of a number modulo 100 (a year, a month, an hour ...).
std::string TwoDigits(int value);
// yymmdd of a date, year modulo 100; always six characters.
std::string FileDateText(const DosDateTime& stamp);
// yymmdd as yy/mm/dd.
std::string ListDateText(const std::string& date);
// The same appended to out, for any bytes a list gives as a date; nearly
// every date is six digits, which take one append.
void AppendListDateText(std::string& out, std::string_view date);
// The texts of log lines and message headers.
std::string DateText(const DosDateTime& now);   // dd Mon yy
std::string TimeText(const DosDateTime& now);   // hh:mm:ss
std::string TimeStamp(const DosDateTime& now);  // DateText, blank, TimeText, two blanks

}  // namespace zlx
