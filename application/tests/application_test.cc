/*
 * Checks the first-generation object by handing it a string stream and comparing everything it
 * printed byte for byte.
 */
#include "application/application.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct UsageCase {
  std::vector<std::string> lines;
  std::string want;
};

TEST(AppUsage, MarksOnlyTheFirstLine) {
  // An empty list prints nothing. An empty first line still gets the mark, giving "[usage] "
  // followed by the line end.
  const UsageCase cases[] = {
      {{}, ""},
      {{"stowlet -d /path/to/assets -o assets.go"},
       "[usage] stowlet -d /path/to/assets -o assets.go\n"},
      {{"first", "second"}, "[usage] first\nsecond\n"},
      {{"", "x"}, "[usage] \nx\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    appv1::App app("n", "v", "b", c.lines, true, out);
    app.Usage();
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(AppOut, JoinsValuesWithOneBlank) {
  std::ostringstream out;
  appv1::App app("n", "v", "b", {}, false, out);
  app.Out();
  app.Out("complete!");
  // The bool goes through Put and prints as "true", not 1. Values are joined by single blanks, so
  // "b c" keeps its own inner blank.
  app.Out("a", "b c", 42, -7, true);
  // An empty last value still gets its separating blank, hence "x \n".
  app.Out(std::string("x"), "");
  EXPECT_EQ(out.str(), "\ncomplete!\na b c 42 -7 true\nx \n");
}

TEST(AppInfo, PutsMarkBeforeTheLine) {
  std::ostringstream out;
  appv1::App app("n", "v", "b", {}, true, out);
  app.Info();
  app.Info("created", "assets.go");
  EXPECT_EQ(out.str(), "[info] \n[info] created assets.go\n");
}

TEST(AppDebug, ChangesNoOutput) {
  std::string outputs[2];
  for (bool debug : {false, true}) {
    std::ostringstream out;
    appv1::App app("stowlet", "[n.n.n]", "[yyyy.mm.dd]", {"u1", "u2"}, debug, out);
    app.Usage();
    app.Out("m");
    app.Info("i");
    // The bool indexes the array: false fills slot 0 and true fills slot 1.
    outputs[debug] = out.str();
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(AppNew, KeepsFieldsInOrder) {
  appv1::App app = appv1::New("stowlet", "[n.n.n]", "[yyyy.mm.dd]", {"line"}, true);
  EXPECT_EQ(app.name(), "stowlet");
  EXPECT_EQ(app.Version(), "[n.n.n]");
  EXPECT_EQ(app.build(), "[yyyy.mm.dd]");
  EXPECT_EQ(app.usage(), std::vector<std::string>{"line"});
  EXPECT_TRUE(app.debug());
}

}  // namespace
