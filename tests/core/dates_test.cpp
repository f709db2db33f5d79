// Dates: the day count, the window of two-digit years and the date texts of
// log lines, message headers and listings.
#include "core/dates.h"

#include <gtest/gtest.h>

namespace zlx {
namespace {

// Holds the day count, the year window and the date texts to fixed values. DayNumber takes the
// year counted from 1900 and gives 0 for 1 January 1970. TodayNumber and FileDateDayNumber are
// held to that same scale, one from a full year and the other from a two-digit one that is
// windowed first. The tests share no state, so their order does not matter.
TEST(DayNumber, DaysSince1970) {
  struct Case {
    int year, month, day, number;
  } cases[] = {
      {70, 1, 1, 0},        {70, 1, 2, 1},        {70, 2, 1, 31},       {70, 12, 31, 364},
      {71, 1, 1, 365},      {72, 3, 1, 365 + 365 + 31 + 29},           {72, 2, 29, 365 + 365 + 31 + 28},
      {93, 3, 1, 8460},     {100, 3, 1, 11017},   {99, 12, 31, 10956},  {100, 1, 1, 10957},
      {100, 2, 29, 10957 + 59}, {126, 12, 21, 20808}, {159, 9, 18, 32767},
      // Below 1970 the year loop adds nothing.
      {60, 3, 1, 31 + 28 + 1},
  };
  // Days count from 1 but the result from 0: 1 March 1972 is 365 + 365 + 31 + 29 = 790, with
  // nothing added for the day itself.
  for (const Case& c : cases)
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  // Past 2059 the count goes on instead of wrapping at 16 bits.
  EXPECT_EQ(DayNumber(160, 1, 1) - DayNumber(159, 12, 31), 1);
  EXPECT_GT(DayNumber(179, 12, 31), 32767);
}

TEST(TodayNumber, DayNumberOfTheCalendarDate) {
  // The system date carries the full year; the day count wants it from 1900.
  EXPECT_EQ(TodayNumber({1999, 12, 31, 23, 59, 59}), 10956);
  EXPECT_EQ(TodayNumber({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(TodayNumber({2000, 3, 1, 0, 0, 0}), 11017);
  EXPECT_EQ(TodayNumber({2026, 12, 21, 10, 30, 0}), 20808);
}

// The window runs from 1980 to 2079: 79 becomes 179, while 80 stays 80.
TEST(WindowedYear, TwoDigitYears) {
  EXPECT_EQ(WindowedYear(0), 100);
  EXPECT_EQ(WindowedYear(26), 126);
  EXPECT_EQ(WindowedYear(79), 179);
  EXPECT_EQ(WindowedYear(80), 80);
  EXPECT_EQ(WindowedYear(99), 99);
}

TEST(LogTexts, DateTimeAndStamp) {
  struct Case {
    DosDateTime now;
    const char* date;
    const char* time;
  } cases[] = {
      {{1993, 1, 5, 14, 3, 7}, "05 Jan 93", "14:03:07"}, {{2026, 12, 21, 0, 0, 0}, "21 Dec 26", "00:00:00"},
      {{2000, 3, 1, 23, 59, 59}, "01 Mar 00", "23:59:59"}, {{2005, 2, 28, 9, 5, 0}, "28 Feb 05", "09:05:00"},
      {{1999, 4, 10, 1, 2, 3}, "10 Apr 99", "01:02:03"},  {{2010, 5, 31, 12, 0, 0}, "31 May 10", "12:00:00"},
      {{2011, 6, 1, 0, 0, 0}, "01 Jun 11", "00:00:00"},   {{2012, 7, 1, 0, 0, 0}, "01 Jul 12", "00:00:00"},
      {{2013, 8, 1, 0, 0, 0}, "01 Aug 13", "00:00:00"},   {{2014, 9, 1, 0, 0, 0}, "01 Sep 14", "00:00:00"},
      {{2015, 10, 1, 0, 0, 0}, "01 Oct 15", "00:00:00"},  {{2016, 11, 1, 0, 0, 0}, "01 Nov 16", "00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.now), c.date);
    EXPECT_EQ(TimeText(c.now), c.time);
    EXPECT_EQ(TimeStamp(c.now), std::string(c.date) + " " + c.time + "  ");
    // Nine characters of date, a space, eight of time and two spaces make 20, so log texts start
    // in one column.
    EXPECT_EQ(TimeStamp(c.now).size(), 20u);
  }
}

// The text is cut by position: missing characters leave a piece short or empty but both slashes
// stay, and a seventh character is dropped.
TEST(ListDateText, SlashesBetweenTheTwoCharacterPieces) {
  const std::pair<const char*, const char*> cases[] = {
      {"930201", "93/02/01"}, {"9302", "93/02/"}, {"9", "9//"}, {"", "//"}, {"1250115", "12/50/11"}};
  for (auto [date, text] : cases) EXPECT_EQ(ListDateText(date), text) << date;
}

TEST(FileDateDayNumber, TwoDigitYearsAreWindowed) {
  EXPECT_EQ(FileDateDayNumber("000101"), DayNumber(100, 1, 1));
  EXPECT_EQ(FileDateDayNumber("791231"), DayNumber(179, 12, 31));
  EXPECT_EQ(FileDateDayNumber("800101"), DayNumber(80, 1, 1));
  // The windowed century keeps these dates neighbours: 10956 + 1 = 10957.
  EXPECT_EQ(FileDateDayNumber("991231") + 1, FileDateDayNumber("000101"));
}

}  // namespace
}  // namespace zlx
