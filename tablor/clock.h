// Local time and the two ways tablor shows it: in the header lines and in the fatal log line.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace tablor {

// Gives the local time to show; replaceable so that tests can fix it.
using LocalClock = std::function<std::tm()>;

// The current local time.
std::tm LocalNow();

// A time given as text, or why the text names none.
struct GivenTime {
  std::tm time{};
  std::string error;  // empty when `time` holds the time
};

// The local time of SOURCE_DATE_EPOCH's `value`: a whole number of seconds since 1970-01-01
// 00:00 UTC, in decimal digits with an optional leading minus sign and nothing else. The error
// names the variable and quotes the value.
GivenTime SourceDateEpoch(std::string_view value);

// "Tuesday Dec 14 @ 12:05PM": weekday, month, day, hour on the 12-hour clock, minutes, AM/PM.
std::string HeaderTime(const std::tm& time);

// "2026/12/17 13:04:05 <error>\n": the fatal log line for `error`.
std::string FatalLine(const std::tm& time, std::string_view error);

}  // namespace tablor
