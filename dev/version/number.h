// Reading a signed 64-bit integer from text, for VERSION fields and menu answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "application/v3/format.h"

namespace versiontool {

// An integer read from text, or the reason it could not be read.
struct ParsedInt {
  int64_t value = 0;
  std::optional<appv3::Error> error;
};

// Accepts an optional "+" or "-" followed by one or more decimal digits whose value fits a
// signed 64-bit integer, nothing else. The error quotes the rejected text (its first 64 bytes
// when longer) and gives the reason: `parsing "1\r": invalid syntax` or
// `parsing "99999999999999999999": value out of range`.
ParsedInt ParseInt(std::string_view text);

}  // namespace versiontool
