/*
 * Checks ParseInt at both ends of the int64_t range and on each kind of rejected text, down to the
 * exact error message.
 */
#include "dev/version/number.h"

#include <gtest/gtest.h>

namespace {

using versiontool::ParseInt;

// A sign and leading zeros are allowed. "+0009223372036854775807" still reaches INT64_MAX because
// the range check works on the value, not on the length.
TEST(ParseInt, Accepts) {
  struct Case {
    std::string in;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"3", 3},
      {"+1", 1},
      {"-1", -1},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"+0009223372036854775807", INT64_MAX},
  };
  for (const auto& c : cases) {
    auto r = ParseInt(c.in);
    EXPECT_FALSE(r.error) << c.in << ": " << r.error->message;
    EXPECT_EQ(r.value, c.want) << c.in;
  }
}

TEST(ParseInt, RejectsWithQuotedTextAndReason) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"(parsing "": invalid syntax)"},
      {"+", R"(parsing "+": invalid syntax)"},
      {"-", R"(parsing "-": invalid syntax)"},
      {" 3", R"(parsing " 3": invalid syntax)"},
      {"3 ", R"(parsing "3 ": invalid syntax)"},
      {"1\r", R"(parsing "1\r": invalid syntax)"},
      {"2\n", R"(parsing "2\n": invalid syntax)"},
      {"+-1", R"(parsing "+-1": invalid syntax)"},
      {"0x10", R"(parsing "0x10": invalid syntax)"},
      {"1_000", R"(parsing "1_000": invalid syntax)"},
      {"EOF", R"(parsing "EOF": invalid syntax)"},
      {"9223372036854775808", R"(parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", R"(parsing "-9223372036854775809": value out of range)"},
      {"99999999999999999999", R"(parsing "99999999999999999999": value out of range)"},
      // Long input is cut in the message; the cut never splits a UTF-8 character.
      {std::string(100, 'x'), "parsing \"" + std::string(64, 'x') + "\"...: invalid syntax"},
      {std::string(63, 'x') + "\xc3\xa9" + "zz",
       "parsing \"" + std::string(63, 'x') + "\"...: invalid syntax"},
  };
  // Worked cut: 63 x's are followed by the two bytes C3 A9. Byte 64 is A9, a continuation byte, so
  // the cut backs up to 63 and the é is dropped whole.
  for (const auto& c : cases) {
    auto r = ParseInt(c.in);
    ASSERT_TRUE(r.error) << c.in;
    EXPECT_EQ(r.error->message, c.want);
  }
}

}  // namespace
