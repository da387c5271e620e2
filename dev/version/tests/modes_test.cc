/*
 * Checks getMode against real parsing. ModeFor builds an App, registers the five mode parameters,
 * parses a command line and returns the chosen mode, so a case passes only when parsing and the
 * mode choice agree.
 */
#include "dev/version/modes.h"

#include <gtest/gtest.h>

#include "application/v3/application.h"

namespace {

int64_t ModeFor(std::vector<std::string> args) {
  appv3::App app("io.zorvik.dev.version", "1.0.0");
  versiontool::RegisterParams(app.Param);
  args.insert(args.begin(), "version");
  // Parse errors are ignored here; only the resulting values matter.
  app.Param.Parse(args, app);
  return versiontool::getMode(app.Param);
}

// init is valued, so only the exact value "true" turns it on. "2.0.0", "major" and "TRUE" become
// its value and leave mode 0, and "Major" is no name, so minor decides.
TEST(GetMode, FromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int64_t want;
  } cases[] = {
      {{}, 0},
      {{"dvlp"}, 1},
      {{"init", "true"}, 2},
      {{"major"}, 3},
      {{"minor"}, 4},
      {{"maint"}, 5},
      {{"init", "2.0.0"}, 0},
      {{"init", "major"}, 0},
      {{"init", "TRUE"}, 0},
      {{"--default"}, 0},
      {{"Major", "minor"}, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModeFor(c.args), c.want) << ::testing::PrintToString(c.args);
  }
}

// Only one of the two modes may be chosen, and repeated runs must choose the same one.
TEST(GetMode, SeveralModesGiveExactlyOneOfThem) {
  int64_t mode = ModeFor({"major", "minor"});
  EXPECT_TRUE(mode == 3 || mode == 4) << mode;
  EXPECT_EQ(ModeFor({"major", "minor"}), mode);  // and always the same one
}

TEST(RegisterParams, TheFiveParametersInOrder) {
  appv3::Param param;
  versiontool::RegisterParams(param);
  std::vector<std::string> names;
  for (auto idx : param._idx) names.push_back(param._name.at(idx));
  EXPECT_EQ(names, (std::vector<std::string>{"init", "major", "minor", "maint", "dvlp"}));
  EXPECT_EQ(param._isbool.at("init"), "n");
  EXPECT_EQ(param._isbool.at("dvlp"), "y");
  EXPECT_EQ(param._default.at("init"), "1.0.0");
  EXPECT_EQ(param._default.at("major"), "n");
  EXPECT_EQ(versiontool::modes.at("--default"), 0);
  EXPECT_EQ(versiontool::modes.size(), 6u);
}

}  // namespace
