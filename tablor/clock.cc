/*
 * Formats local times for the header and the fatal log line, and reads SOURCE_DATE_EPOCH into one.
 * LocalNow and SourceDateEpoch both fill a std::tm through localtime_r, so either source can feed
 * either formatter.
 */
#include "tablor/clock.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "tablor/quote.h"

namespace tablor {

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `value` brought into 0..size-1, so that an odd time value never indexes outside a table.
size_t Wrap(int value, size_t size) {
  int n = static_cast<int>(size);
  // The % operator keeps the dividend's sign, so adding n and taking % again maps negatives up:
  // Wrap(-1, 7) gives (-1 + 7) % 7 = 6, Saturday.
  return static_cast<size_t>(((value % n) + n) % n);
}

}  // namespace

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

GivenTime SourceDateEpoch(std::string_view value) {
  GivenTime result;
  const std::string named = "SOURCE_DATE_EPOCH=" + QuoteText(value);
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // An empty or sign-only value gives invalid_argument; an overflowing one gets past this check
  // with result_out_of_range and is reported below as out of range.
  if (ec == std::errc::invalid_argument || end != value.data() + value.size()) {
    result.error = named + " is not a whole number of seconds since 1970-01-01 00:00 UTC";
    return result;
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  // The round trip catches a time_t narrower than long long.
  if (ec == std::errc::result_out_of_range || static_cast<long long>(time) != seconds ||
      localtime_r(&time, &result.time) == nullptr) {
    result.error = named + " is out of range";
  }
  return result;
}

std::string HeaderTime(const std::tm& time) {
  int hour = static_cast<int>(Wrap(time.tm_hour, 24));
  // Hour 0 shows as 12 AM, 12 as 12 PM, 13 as 1 PM.
  int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %d @ %d:%02d%s", kWeekdays[Wrap(time.tm_wday, 7)],
                kMonths[Wrap(time.tm_mon, 12)], time.tm_mday, hour12, time.tm_min,
                hour < 12 ? "AM" : "PM");
  return buf;
}

std::string FatalLine(const std::tm& time, std::string_view error) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0; widening the year keeps the addition from
  // overflowing int.
  std::snprintf(buf, sizeof buf, "%04lld/%02d/%02d %02d:%02d:%02d ",
                static_cast<long long>(time.tm_year) + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  std::string line = buf;
  line += error;
  line += '\n';
  return line;
}

}  // namespace tablor
