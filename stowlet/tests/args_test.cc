/*
 * Table-driven checks of ParseArgs and UsageLine. Each row gives an argv and the expected action.
 * The rows cover repeated options, where -d values add up and the last -o wins. They also cover a
 * value that looks like an option, unknown or doubled-dash options, an option with no value after
 * it, and an empty directory.
 */
#include "stowlet/args.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. `dirs` and `outfile` are compared only when the parsed action is kPack, so
// their values in kUsage rows are not checked.
struct ArgsCase {
  std::vector<std::string> argv;
  stowlet::Action action;
  std::vector<std::string> dirs;
  std::string outfile;
};

TEST(ParseArgs, PairsOfOptionAndValue) {
  using stowlet::Action;
  const ArgsCase cases[] = {
      {{"stowlet"}, Action::kUsage, {}, "assets.go"},
      {{"stowlet", "-o", "x.go"}, Action::kUsage, {}, "x.go"},
      {{"stowlet", "-d", "a"}, Action::kPack, {"a"}, "assets.go"},
      {{"stowlet", "-d", "a", "-o", "x.go", "-d", "b", "-o", "y.go"},
       Action::kPack,
       {"a", "b"},
       "y.go"},
      {{"stowlet", "-d", "-o"}, Action::kPack, {"-o"}, "assets.go"},
      {{"stowlet", "-d", "a", "-x"}, Action::kUsage, {"a"}, "assets.go"},
      {{"stowlet", "-x", "v", "-d", "a"}, Action::kUsage, {}, "assets.go"},
      {{"stowlet", "--d", "a"}, Action::kUsage, {}, "assets.go"},
      // An option with no value after it.
      {{"stowlet", "-d", "a", "-d"}, Action::kUsage, {"a"}, "assets.go"},
      {{"stowlet", "-d", "a", "-o"}, Action::kUsage, {"a"}, "assets.go"},
      {{"stowlet", "-d", ""}, Action::kPack, {""}, "assets.go"},
  };
  for (const auto& c : cases) {
    stowlet::Args got = stowlet::ParseArgs(c.argv);
    // Printed with every failed expectation so it names its row.
    std::string where = testing::PrintToString(c.argv);
    EXPECT_EQ(got.action, c.action) << where;
    if (got.action == stowlet::Action::kPack) {
      EXPECT_EQ(got.dirs, c.dirs) << where;
      EXPECT_EQ(got.outfile, c.outfile) << where;
    }
  }
}

// Only the last path element of argv[0] appears in the usage line, followed by fixed example
// arguments.
TEST(UsageLine, NamesTheProgramByItsLastElement) {
  EXPECT_EQ(stowlet::UsageLine("/usr/local/bin/stowlet"),
            "stowlet -d /path/to/assets -o assets.go");
  EXPECT_EQ(stowlet::UsageLine("./packer"), "packer -d /path/to/assets -o assets.go");
}

}  // namespace
