/*
 * Pins the exact text of the appv3 formatting helpers. JoinSpaced puts one blank between every two
 * values. JoinPrompt puts a blank only between two neighbours that are both not text. Sprintf
 * fills its verbs and reports missing, extra, mismatched and unterminated verbs inside its result.
 * Quote wraps text in double quotes, with escapes for control bytes and invalid UTF-8.
 */
#include "application/v3/format.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using appv3::Error;
using appv3::JoinPrompt;
using appv3::JoinSpaced;
using appv3::Quote;
using appv3::Sprintf;

TEST(Format, ValuesTakeTheirDefaultTextForm) {
  std::string s = "text";
  EXPECT_EQ(JoinSpaced(s, "lit", std::string_view("view"), int64_t{-42}, 7u, true,
                       Error{"open x: no such file or directory"}),
            "text lit view -42 7 true open x: no such file or directory");
  EXPECT_EQ(JoinSpaced(), "");
  // INT64_MIN is the one int64_t whose magnitude does not fit the type, so this checks that its
  // sign and digits come out whole.
  EXPECT_EQ(JoinSpaced(INT64_MIN), "-9223372036854775808");
}

TEST(Format, PromptPutsBlanksOnlyBetweenTwoNonTexts) {
  EXPECT_EQ(JoinPrompt("Option:", " "), "Option: ");
  // Traced: 1 and 2 are both non-text, so a blank goes between them; 2 and "a", and "a" and 3,
  // each touch text, so no blank; 3 and the Error are both non-text, so a blank; the Error and "b"
  // get none.
  EXPECT_EQ(JoinPrompt(1, 2, "a", 3, Error{"e"}, "b"), "1 2a3 eb");
  EXPECT_EQ(JoinPrompt("a", "b"), "ab");
  EXPECT_EQ(JoinPrompt(), "");
}

TEST(Format, SprintfVerbs) {
  // Each got string is built while the array is initialised, so the loop below only compares.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%v) Development", 1), "1) Development"},
      {Sprintf("%s %s", "io.x", "1.0.0"), "io.x 1.0.0"},
      {Sprintf("%d.%d.%d", int64_t{1}, int64_t{-2}, int64_t{3}), "1.-2.3"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("[info] "), "[info] "},
      {Sprintf("%q", "a\"b\\c\n"), R"("a\"b\\c\n")"},
      {Sprintf("%v and %v", 1), "1 and %!v(MISSING)"},
      {Sprintf("x", 1, "y"), "x%!(EXTRA 1, y)"},
      {Sprintf("%d", "word"), "%!d(word)"},
      {Sprintf("trailing %"), "trailing %!(NOVERB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, QuoteEscapesWhatATerminalWouldHide) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"1\r", R"("1\r")"},
      {"tab\there", R"("tab\there")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[91m", R"("\x1b[91m")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},     // valid UTF-8 stays
      {"bad\xff\xc3", R"("bad\xff\xc3")"},    // invalid bytes escaped one by one
      {"\xc2\x85", R"("\u0085")"},            // a C1 control
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is invalid
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
