#include "stowlet/go_literal.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "stowlet/tests/go_literal_decode.h"

namespace {

using std::string_literals::operator""s;

TEST(GoStringLiteral, EscapesOnlyWhatGoNeeds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"assets/index.html", R"("assets/index.html")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x01\x1f\x7f"s, R"("\x01\x1f\x7f")"},
      {"\0x"s, R"("\x00x")"},
      {"caf\xc3\xa9/\xe6\x97\xa5\xf0\x9f\x98\x80", "\"caf\xc3\xa9/\xe6\x97\xa5\xf0\x9f\x98\x80\""},
      // Not valid UTF-8: a lone continuation, a cut sequence, overlong forms, a surrogate,
      // a value past U+10FFFF, bytes that never start anything.
      {"\x80", R"("\x80")"},
      {"\xc3", R"("\xc3")"},
      {"\xe6\x97", R"("\xe6\x97")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xfe\xff", R"("\xfe\xff")"},
      // A broken sequence does not swallow the valid character after it.
      {"\xe6\xc3\xa9", "\"\\xe6\xc3\xa9\""},
      // The byte-order mark is refused by Go inside a file.
      {"a\xef\xbb\xbf", R"("a\uFEFF")"},
      // Characters that merely look odd stay as they are.
      {"\xc2\x85\xe2\x80\xa8\xef\xbf\xbd", "\"\xc2\x85\xe2\x80\xa8\xef\xbf\xbd\""},
  };
  for (const auto& [in, want] : cases) {
    std::string got = stowlet::GoStringLiteral(in);
    EXPECT_EQ(got, want);
    EXPECT_EQ(stowlet_test::DecodeGoStringLiteral(got), in) << got;
  }
}

TEST(GoStringLiteral, RandomBytesRoundTrip) {
  std::mt19937 rng(7);
  // Bytes drawn mostly from the UTF-8 lead and continuation ranges, to hit near-valid sequences.
  const std::string alphabet =
      "ab\"\\\n\x01\x7f\x80\xbf\xc2\xc3\xdf\xe0\xe6\xed\xef\xbb\xf0\xf4\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string in(rng() % 12, '\0');
    for (auto& c : in) c = alphabet[rng() % alphabet.size()];
    std::string lit = stowlet::GoStringLiteral(in);
    ASSERT_EQ(stowlet_test::DecodeGoStringLiteral(lit), in) << lit;
  }
}

TEST(DecodeGoStringLiteral, RejectsInvalidLiterals) {
  for (std::string_view bad : {"abc", "\"a\"b\"", "\"a\\\"", "\"\\q\"", "\"\\x4\"", "\"\n\"",
                               "\"\xff\"", "\"\xef\xbb\xbf\"", "\"\\ud800\""}) {
    EXPECT_EQ(stowlet_test::DecodeGoStringLiteral(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(stowlet_test::DecodeGoStringLiteral(R"("\101\u00e9\U0001F600")"),
            "A\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
