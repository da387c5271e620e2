#include "dev/version/number.h"

#include <limits>

namespace versiontool {

namespace {

// Quoted text for an error message; very long input is cut so the message stays one
// readable line.
std::string QuoteForError(std::string_view text) {
  constexpr size_t kMax = 64;
  if (text.size() <= kMax) return appv3::Quote(text);
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return appv3::Quote(text.substr(0, cut)) + "...";
}

ParsedInt Fail(std::string_view text, std::string_view reason) {
  return {0, appv3::Error{"parsing " + QuoteForError(text) + ": " + std::string(reason)}};
}

}  // namespace

ParsedInt ParseInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Fail(text, "invalid syntax");
  for (char c : digits) {
    if (c < '0' || c > '9') return Fail(text, "invalid syntax");
  }
  // Accumulate as a negative number: its range holds the magnitude of the smallest value.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (char c : digits) {
    int digit = c - '0';
    if (value < (kMin + digit) / 10) return Fail(text, "value out of range");
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return Fail(text, "value out of range");
    value = -value;
  }
  return {value, std::nullopt};
}

}  // namespace versiontool
