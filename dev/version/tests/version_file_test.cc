/*
 * Checks the VERSION helpers case by case: ParseVersion on accepted and rejected content, Bump in
 * each mode and at overflow, FormatVersion on extreme values, and ReadWholeFile on a file, a
 * directory, a device and a missing path. Each check compares the number or the exact error
 * message.
 */
#include "dev/version/version_file.h"

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

using versiontool::Bump;
using versiontool::FormatVersion;
using versiontool::ParseVersion;
using versiontool::VersionNumber;

// Only line ends after the third field are trimmed. A fourth field, such as ".7" or "\n.junk", is
// cut at its dot and ignored. Signs and leading zeros are left to ParseInt.
TEST(ParseVersion, ReadsThreeFields) {
  struct Case {
    std::string in;
    VersionNumber want;
  } cases[] = {
      {"1.4.2", {1, 4, 2}},   {"1.4.2\n", {1, 4, 2}},      {"1.4.2\n\n\n", {1, 4, 2}},
      {"1.4.2.7", {1, 4, 2}}, {"1.4.2\n.junk", {1, 4, 2}}, {"01.02.03", {1, 2, 3}},
      {"+1.2.3", {1, 2, 3}},  {"-1.2.3", {-1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto r = ParseVersion(c.in);
    EXPECT_FALSE(r.error) << c.in << ": " << r.error->message;
    EXPECT_EQ(r.number, c.want) << c.in;
  }
}

// "\r" and " " survive the trim, so ParseInt quotes "2\r". Each field is converted before the next
// dot is sought, so "1.2\n" fails on "2\n" rather than on the field count.
TEST(ParseVersion, RejectsUnusableContent) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"(parsing "": invalid syntax)"},
      {"\n", R"(parsing "\n": invalid syntax)"},
      {".1.2", R"(parsing "": invalid syntax)"},
      {"1.4.2\r\n", R"(parsing "2\r": invalid syntax)"},
      {"1.4.2 ", R"(parsing "2 ": invalid syntax)"},
      {"1.a.2", R"(parsing "a": invalid syntax)"},
      {"1.4.", R"(parsing "": invalid syntax)"},
      {"1.4.\n", R"(parsing "": invalid syntax)"},
      {"1\n.4.2", R"(parsing "1\n": invalid syntax)"},
      {"1", R"(VERSION holds 1 field, needs 3 numbers joined by ".")"},
      {"1.2", R"(VERSION holds 2 fields, needs 3 numbers joined by ".")"},
      {"1.2\n", R"(parsing "2\n": invalid syntax)"},  // fields are judged in order
      {"x", R"(parsing "x": invalid syntax)"},        // the first field is judged first
      {"1.99999999999999999999.0", R"(parsing "99999999999999999999": value out of range)"},
  };
  for (const auto& c : cases) {
    auto r = ParseVersion(c.in);
    ASSERT_TRUE(r.error) << c.in;
    EXPECT_EQ(r.error->message, c.want);
  }
}

// The ten million line ends are trimmed by one backward find_last_not_of scan, which keeps parsing
// linear.
TEST(ParseVersion, ManyLineEndsAreLinear) {
  std::string content = "1.4.2" + std::string(10'000'000, '\n');
  auto r = ParseVersion(content);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.number, (VersionNumber{1, 4, 2}));
}

// Mode 1 on 1.4.2 gives 0.0.3. Mode 2 gives 1.0.0 even from INT64_MAX. Modes outside 1 to 5 return
// the input unchanged.
TEST(Bump, Modes) {
  struct Case {
    VersionNumber in;
    int64_t mode;
    VersionNumber want;
  } cases[] = {
      {{1, 4, 2}, 1, {0, 0, 3}},  {{1, 4, 2}, 2, {1, 0, 0}},
      {{1, 4, 2}, 3, {2, 4, 2}},  {{1, 4, 2}, 4, {1, 5, 2}},
      {{1, 4, 2}, 5, {1, 4, 3}},  {{1, 4, 2}, 0, {1, 4, 2}},
      {{1, 4, 2}, 6, {1, 4, 2}},  {{1, 4, 2}, -1, {1, 4, 2}},
      {{-1, 2, 3}, 3, {0, 2, 3}}, {{INT64_MAX, INT64_MAX, INT64_MAX}, 2, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    auto r = Bump(c.in, c.mode);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.number, c.want) << c.mode;
  }
}

// Modes 1 and 5 both raise maint and fail at INT64_MAX. The message formats the input, not a
// half-raised copy.
TEST(Bump, RefusesToOverflowAndQuotesTheNumberAsRead) {
  const VersionNumber top{4, 5, INT64_MAX};
  const std::string quoted = "version number too large to raise: 4.5.9223372036854775807";
  for (int64_t mode : {1, 5}) {
    auto r = Bump(top, mode);
    ASSERT_TRUE(r.error) << mode;
    EXPECT_EQ(r.error->message, quoted) << mode;
  }
  for (int64_t mode : {3, 4}) {
    auto r = Bump({INT64_MAX, INT64_MAX, 1}, mode);
    ASSERT_TRUE(r.error) << mode;
    EXPECT_EQ(r.error->message,
              "version number too large to raise: 9223372036854775807.9223372036854775807.1");
  }
}

TEST(FormatVersion, PlainDecimal) {
  EXPECT_EQ(FormatVersion({1, 2, 3}), "1.2.3");
  EXPECT_EQ(FormatVersion({0, -2, INT64_MIN}), "0.-2.-9223372036854775808");
}

// 200,000 bytes span several 65,536-byte reads, so the chunks must be appended. /dev/zero is
// refused by fstat before any endless read. The directory opens, then fails at read.
TEST(ReadWholeFile, ContentOrSystemError) {
  testsupport::TempDir dir;
  std::string big(200'000, 'z');
  testsupport::WriteFile(dir / "f", big);
  auto ok = versiontool::ReadWholeFile((dir / "f").string());
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.content, big);
  auto isdir = versiontool::ReadWholeFile(dir.path().string());
  ASSERT_TRUE(isdir.error);
  EXPECT_EQ(isdir.error->message, "read " + dir.path().string() + ": is a directory");
  auto device = versiontool::ReadWholeFile("/dev/zero");
  ASSERT_TRUE(device.error);
  EXPECT_EQ(device.error->message, "read /dev/zero: not a regular file");
  auto missing = versiontool::ReadWholeFile((dir / "none").string());
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->message,
            "open " + (dir / "none").string() + ": no such file or directory");
}

}  // namespace
