/*
 * Checks how QuoteText and QuoteCharacter turn values into double- or single-quoted literals:
 * which characters get backslash escapes, which printable ones stay as they are, and how bytes
 * that are not UTF-8 come out.
 */
#include "tablor/quote.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteText, EscapesQuotesBackslashesAndWhatDoesNotPrint) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c'd", "\"a\\\"b\\\\c'd\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x1f\x7f", 3), "\"\\x00\\x1f\\x7f\""},
      {"é€😀", "\"é€😀\""},                                   // printable characters stay
      {"\u00a0\u200b\u0085", "\"\\u00a0\\u200b\\u0085\""},  // non-printable ones are escaped
      {"\U000E0001", "\"\\U000e0001\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},  // bytes that are not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(tablor::QuoteText(c.in), c.want) << c.in;
}

TEST(QuoteCharacter, ByteReadAsTheCharacterOfThatCode) {
  EXPECT_EQ(tablor::QuoteCharacter('x'), "'x'");
  EXPECT_EQ(tablor::QuoteCharacter('\''), "'\\''");
  EXPECT_EQ(tablor::QuoteCharacter('"'), "'\"'");
  EXPECT_EQ(tablor::QuoteCharacter('\\'), "'\\\\'");
  EXPECT_EQ(tablor::QuoteCharacter('\n'), "'\\n'");
  EXPECT_EQ(tablor::QuoteCharacter(0), "'\\x00'");
  EXPECT_EQ(tablor::QuoteCharacter(0xEF), "'ï'");
  EXPECT_EQ(tablor::QuoteCharacter(0xFF), "'ÿ'");
  EXPECT_EQ(tablor::QuoteCharacter(0x85), "'\\u0085'");
}

}  // namespace
