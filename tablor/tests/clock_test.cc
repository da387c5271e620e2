/*
 * Tests the clock helpers by their output text. HeaderTime is expected to give the weekday, the
 * short month, the day with no leading zero and a twelve-hour time with AM or PM. FatalLine is
 * expected to give a zero-padded date and 24-hour time before the error text. SourceDateEpoch
 * turns a seconds count into a time in the local zone, or into an error that quotes the value. The
 * epoch test sets TZ to UTC and restores it afterwards, so its expected dates hold on any host.
 */
#include "tablor/clock.h"

#include <cstdlib>
#include <regex>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Only the fields the formatters read are filled. tm_year counts from 1900 and tm_mon from 0, so
// At(2026, 12, ...) stores 126 and 11. The weekday is passed in rather than computed, so each case
// gives the weekday its expected text names.
std::tm At(int year, int month, int day, int wday, int hour, int min, int sec) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_wday = wday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

TEST(HeaderTime, TwelveHourClockWithoutLeadingZeros) {
  struct Case {
    std::tm time;
    const char* want;
  };
  // These cover the twelve-hour edges: hour 0 gives 12AM, hour 12 gives 12PM and hour 13 gives
  // 1PM. Minutes keep two digits (12:05), and seconds are dropped, so 0:00:59 still reads 12:00AM.
  const Case cases[] = {
      {At(2026, 12, 14, 2, 12, 5, 0), "Tuesday Dec 14 @ 12:05PM"},
      {At(2026, 1, 4, 0, 0, 0, 59), "Sunday Jan 4 @ 12:00AM"},
      {At(2026, 3, 9, 1, 9, 7, 0), "Monday Mar 9 @ 9:07AM"},
      {At(2026, 5, 31, 3, 11, 59, 0), "Wednesday May 31 @ 11:59AM"},
      {At(2026, 7, 2, 4, 13, 0, 0), "Thursday Jul 2 @ 1:00PM"},
      {At(2026, 10, 23, 5, 23, 45, 0), "Friday Oct 23 @ 11:45PM"},
      {At(2026, 8, 1, 6, 18, 30, 0), "Saturday Aug 1 @ 6:30PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(tablor::HeaderTime(c.time), c.want);
}

TEST(SourceDateEpoch, WholeSecondsSinceTheEpochInTheLocalZone) {
  // With the local zone fixed to UTC, "0" is Thursday Jan 1. In a zone west of UTC it would fall
  // on Dec 31.
  setenv("TZ", "UTC", 1);
  tzset();
  // 31536000 is 365 × 86400, one year after the epoch, and leading zeros are allowed. -86400 is
  // one day before the epoch.
  const std::pair<const char*, const char*> good[] = {
      {"0", "Thursday Jan 1 @ 12:00AM"},           {"31536000", "Friday Jan 1 @ 12:00AM"},
      {"-86400", "Wednesday Dec 31 @ 12:00AM"},    {"0031536000", "Friday Jan 1 @ 12:00AM"},
      {"4102444799", "Thursday Dec 31 @ 11:59PM"},
  };
  for (const auto& [value, want] : good) {
    tablor::GivenTime t = tablor::SourceDateEpoch(value);
    EXPECT_EQ(t.error, "") << value;
    EXPECT_EQ(tablor::HeaderTime(t.time), want) << value;
  }
  // Anything but an optional minus sign and digits is refused, including exponents, blanks, a lone
  // sign and a trailing newline. The value is quoted with escapes, so "1\n" shows as \n. Both
  // 2^63, which no int64 holds, and the largest int64 are reported as out of range.
  const std::pair<const char*, const char*> bad[] = {
      {"", "SOURCE_DATE_EPOCH=\"\" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"1e9",
       "SOURCE_DATE_EPOCH=\"1e9\" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"12 ",
       "SOURCE_DATE_EPOCH=\"12 \" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"--1",
       "SOURCE_DATE_EPOCH=\"--1\" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"-", "SOURCE_DATE_EPOCH=\"-\" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"1\n",
       "SOURCE_DATE_EPOCH=\"1\\n\" is not a whole number of seconds since 1970-01-01 00:00 UTC"},
      {"9223372036854775808", "SOURCE_DATE_EPOCH=\"9223372036854775808\" is out of range"},
      {"9223372036854775807", "SOURCE_DATE_EPOCH=\"9223372036854775807\" is out of range"},
  };
  for (const auto& [value, want] : bad) EXPECT_EQ(tablor::SourceDateEpoch(value).error, want);
  unsetenv("TZ");
  tzset();
}

TEST(FatalLine, DateTimeBlankAndErrorOnOneLine) {
  EXPECT_EQ(tablor::FatalLine(At(2026, 12, 17, 4, 13, 4, 5), "open x: no such file or directory"),
            "2026/12/17 13:04:05 open x: no such file or directory\n");
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(tablor::FatalLine(At(987, 1, 2, 0, 0, 0, 0), "e"), "0987/01/02 00:00:00 e\n");
}

// The real current time cannot be predicted, so only the shape of both renderings is checked.
TEST(LocalNow, RendersInBothForms) {
  std::tm now = tablor::LocalNow();
  EXPECT_TRUE(std::regex_match(tablor::HeaderTime(now),
                               std::regex("[A-Z][a-z]+day [A-Z][a-z]{2} [1-9][0-9]? @ "
                                          "(1[0-2]|[1-9]):[0-5][0-9](AM|PM)")));
  EXPECT_TRUE(
      std::regex_match(tablor::FatalLine(now, "x"),
                       std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} x\n")));
}

}  // namespace
