/*
 * Tests appv3::Param through Fixture, which owns an App whose output goes to a string stream.
 * Parse puts a program name in front, reads the registered environment variables, walks the
 * arguments, fills defaults and checks required parameters. The tests then inspect the tables
 * _idx, _name, _value, _other and _ridx directly and render Usage from the same registrations. In
 * every Add call here the fourth and fifth strings mark required and boolean, and only the exact
 * text "y" counts.
 */
#include "application/v3/param.h"

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "application/v3/application.h"

namespace {

using Values = std::vector<std::string>;

// Sets an environment variable for the length of a test and restores the old state after.
class ScopedEnv {
 public:
  // Reads the old value before changing anything so the destructor can put it back; a null value
  // unsets the variable instead of setting it.
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }
  // Restores the value seen at construction, or unsets the variable when it had none then.
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

// An App writing into a string, with the version tool's five parameters registered.
struct Fixture {
  appv3::App app{"io.zorvik.dev.version", "1.0.0"};
  std::ostringstream out;
  // Points the App's output at out, so Usage and any other printing land in the string.
  Fixture() { app.SetOutput(out); }
  void AddVersionParams() {
    app.Param.Add("init", "create new VERSION file with this value", "1.0.0", "n", "n");
    app.Param.Add("major", "bump major version", "n", "n", "y");
    app.Param.Add("minor", "bump minor version", "n", "n", "y");
    app.Param.Add("maint", "bump maintenance version", "n", "n", "y");
    app.Param.Add("dvlp", "bump development version", "n", "n", "y");
  }
  // Parse expects the program name at index 0, so one is put in front; the result is the parse
  // error, or empty on success.
  std::optional<appv3::Error> Parse(Values args) {
    args.insert(args.begin(), "prog");
    return app.Param.Parse(args, app);
  }
  Values ValuesOf(const std::string& name) {
    // find rather than operator[], so a lookup never adds an entry; an unknown name gives no
    // values.
    auto it = app.Param._value.find(name);
    return it == app.Param._value.end() ? Values{} : it->second;
  }
  std::string Usage() {
    // Clears earlier output so only this Usage call's text comes back.
    out.str("");
    app.Param.Usage(app);
    return out.str();
  }
};

TEST(ParamParse, EmptyProgramGetsTheFrameworkEntries) {
  Fixture f;
  EXPECT_FALSE(f.Parse({}));
  const auto& p = f.app.Param;
  // Even with nothing added, Parse registers five framework entries at indices 0 to 4: the
  // separator "-" and four booleans.
  EXPECT_EQ(p._idx, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  Values names;
  for (auto idx : p._idx) names.push_back(p._name.at(idx));
  EXPECT_EQ(names, (Values{"-", "--version", "--debug", "--nocolor", "--help"}));
  // Framework booleans get their default "false" though not given; "-" has no default, so it has
  // no value. The screen below leaves "-" out and shows an empty line where the program's own
  // parameters would stand.
  EXPECT_EQ(f.ValuesOf("--help"), Values{"false"});
  EXPECT_TRUE(f.ValuesOf("-").empty());
  EXPECT_EQ(f.Usage(),
            "io.zorvik.dev.version 1.0.0\n"
            "\n"
            "USAGE\n"
            "  $ io.zorvik.dev.version [parameters]\n"
            "\n"
            "PARAMETERS\n"
            "\n"
            "  --version \n"
            "      display version information then exit (default: false)\n"
            "  --debug \n"
            "      enable debugging information (default: false)\n"
            "  --nocolor \n"
            "      disable color output (default: false)\n"
            "  --help \n"
            "      display this information (default: false)\n"
            "\n");
}

TEST(ParamParse, ArgumentWalk) {
  struct Case {
    Values args;
    std::map<std::string, Values> want;
    // Arguments that were neither a registered name nor consumed as a value, in their order.
    Values other;
  } cases[] = {
      // A boolean takes no value: the next argument is its own.
      {{"major", "5"}, {{"major", {"true"}}, {"init", {"1.0.0"}}}, {"5"}},
      // A valued parameter takes the next argument whatever it is.
      {{"init", "--help"}, {{"init", {"--help"}}, {"--help", {"false"}}}, {}},
      {{"init", "major"}, {{"init", {"major"}}, {"major", {"n"}}}, {}},
      // The separator entry is valued, too.
      {{"-", "x", "y"}, {{"-", {"x"}}}, {"y"}},
      // Repeated parameters keep every value in order.
      {{"major", "major", "init", "a", "init", "b"},
       {{"major", {"true", "true"}}, {"init", {"a", "b"}}},
       {}},
      {{"stray", "--nocolor", "MAJOR"}, {{"--nocolor", {"true"}}}, {"stray", "MAJOR"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.AddVersionParams();
    EXPECT_FALSE(f.Parse(c.args));
    for (const auto& [name, want] : c.want) EXPECT_EQ(f.ValuesOf(name), want) << name;
    // Matching is exact: "MAJOR" and "stray" are not names and land in _other, as does "5" after a
    // boolean.
    EXPECT_EQ(f.app.Param._other, c.other);
  }
}

TEST(ParamParse, ValuedParameterLastGetsNoValueAndAnError) {
  Fixture f;
  f.AddVersionParams();
  auto err = f.Parse({"major", "init"});
  ASSERT_TRUE(err);
  // The last argument is a valued name with nothing after it. Defaults are still filled, so init
  // keeps its default and major stays on, yet an error is returned.
  EXPECT_EQ(err->message, "missing value for parameter: init");
  EXPECT_EQ(f.ValuesOf("init"), Values{"1.0.0"});  // the default still fills in
  EXPECT_TRUE(f.app.Param.Bool("major"));
}

TEST(ParamParse, FlagsAreExactlyLowerCaseY) {
  Fixture f;
  // "Y" and "yes" are not "y": upper and word are valued and not required. So upper takes "flag"
  // as its value, and flag is never seen as a name.
  f.app.Param.Add("upper", "", "", "Y", "Y");
  f.app.Param.Add("word", "", "", "yes", "yes");
  f.app.Param.Add("flag", "", "", "", "y");
  EXPECT_FALSE(f.Parse({"upper", "flag", "word", "v"}));
  EXPECT_EQ(f.ValuesOf("upper"), Values{"flag"});
  EXPECT_EQ(f.ValuesOf("word"), Values{"v"});
  EXPECT_FALSE(f.app.Param.Bool("flag"));  // consumed as the value of upper
  std::string screen = f.Usage();
  // None of the three is required, so the screen carries no required mark.
  EXPECT_EQ(screen.find("(required)"), std::string::npos);
}

// Environment values are read before the command line: NOCOLOR=false gives --nocolor the values
// false then true, and Bool reads the first. An empty and an unset variable add nothing, so name
// holds only the value of the variable named "-", and its default is not used. A variable mapped
// to an unregistered name still creates an entry, yet Bool answers false for it.
TEST(ParamParse, EnvironmentValuesComeFirst) {
  ScopedEnv nocolor("APPV3_TEST_NOCOLOR", "false");
  ScopedEnv empty("APPV3_TEST_EMPTY", "");
  ScopedEnv unset("APPV3_TEST_UNSET", nullptr);
  ScopedEnv stray("APPV3_TEST_STRAY", "true");
  ScopedEnv dash("-", "dashvalue");
  Fixture f;
  f.app.Param.Add("name", "", "dflt", "n", "n");
  f.app.Envvar.Add("APPV3_TEST_NOCOLOR", "--nocolor");
  f.app.Envvar.Add("APPV3_TEST_EMPTY", "name");
  f.app.Envvar.Add("APPV3_TEST_UNSET", "name");
  f.app.Envvar.Add("APPV3_TEST_STRAY", "unregistered");
  f.app.Envvar.Add("-", "name");
  EXPECT_FALSE(f.Parse({"--nocolor"}));
  EXPECT_EQ(f.ValuesOf("--nocolor"), (Values{"false", "true"}));
  EXPECT_FALSE(f.app.Param.Bool("--nocolor"));
  EXPECT_EQ(f.ValuesOf("name"), Values{"dashvalue"});  // the variable named "-" is read too
  EXPECT_EQ(f.ValuesOf("unregistered"), Values{"true"});
  EXPECT_FALSE(f.app.Param.Bool("unregistered"));
}

// Four cases. Two required names without values are both reported, in either order since the order
// is not fixed. A default counts as a value. A required child of a boolean parent is checked only
// when the parent is on. And a child that is given passes.
TEST(ParamParse, RequiredCheckWithDefaultsAndParents) {
  {
    Fixture f;
    f.app.Param.Add("a", "", "", "y", "n");
    f.app.Param.Add("b", "", "", "y", "n");
    f.app.Param.Add("c", "", "has default", "y", "n");
    auto err = f.Parse({});
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->message == "missing required parameters: a, b" ||
                err->message == "missing required parameters: b, a")
        << err->message;
    EXPECT_EQ(f.ValuesOf("c"), Values{"has default"});  // filled before the check
  }
  {
    Fixture f;
    f.app.Param.Add("db", "", "", "n", "y");
    // AddChild takes the parent's name first, then the same five strings as Add.
    f.app.Param.AddChild("db", "dsn", "", "", "y", "n");
    EXPECT_FALSE(f.Parse({}));  // parent off: the child is exempt
  }
  {
    Fixture f;
    f.app.Param.Add("db", "", "", "n", "y");
    f.app.Param.AddChild("db", "dsn", "", "", "y", "n");
    auto err = f.Parse({"db"});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "missing required parameters: dsn");
  }
  {
    Fixture f;
    f.app.Param.Add("db", "", "", "n", "y");
    f.app.Param.AddChild("db", "dsn", "", "", "y", "n");
    EXPECT_FALSE(f.Parse({"db", "dsn", "x"}));
  }
}

TEST(ParamReaders, BoolAndStringReadTheFirstValue) {
  Fixture f;
  f.app.Param.Add("v", "", "", "n", "n");
  f.app.Param.Add("t", "", "", "n", "n");
  f.app.Param.Add("b", "", "n", "n", "y");
  // v gets x then true, and t gets true then x. Readers use the first value, so v is off with text
  // x and t is on.
  EXPECT_FALSE(f.Parse({"v", "x", "v", "true", "t", "true", "t", "x"}));
  const auto& p = f.app.Param;
  EXPECT_FALSE(p.Bool("v"));
  EXPECT_TRUE(p.Bool("t"));
  // b is boolean with default "n", which Bool does not count as on; in these cases only a first
  // value of "true" does.
  EXPECT_FALSE(p.Bool("b"));
  EXPECT_FALSE(p.Bool("absent"));
  EXPECT_EQ(p.String("v"), "x");
  EXPECT_EQ(p.String("b"), "n");
  EXPECT_EQ(p.String("absent"), "");
  EXPECT_EQ(p._value.count("absent"), 0u);  // readers do not add entries
}

// No Parse, so no framework entries: with every table empty only the title line is printed.
TEST(ParamUsage, TitleOnlyWithoutTables) {
  Fixture f;
  EXPECT_EQ(f.Usage(), "io.zorvik.dev.version 1.0.0\n");
}

TEST(ParamUsage, AllSections) {
  Fixture f;
  f.app.name = "tool";
  f.app.version = "2.1";
  f.app.Param.Add("db", "use a database", "", "n", "y");
  f.app.Param.AddChild("db", "dsn", "database address", "local", "y", "n");
  // Entries named "-" or "" are registered but left out of the screen in all three tables;
  // examples "-" and "" are skipped likewise.
  f.app.Param.Add("-", "", "", "", "");
  f.app.Param.Add("", "never shown", "", "", "");
  f.app.Param.Add("out", "output file", "", "y", "n");
  f.app.Envvar.Add("TOOL_DSN", "dsn");
  f.app.Envvar.Add("-", "");
  f.app.Envvar.Add("", "never shown");
  f.app.Envvar.Add("TOOL_OUT", "out");
  // Every "<appname>" in an example becomes the App's name, the one after the # as well.
  f.app.Example.Add("<appname> db dsn x  # <appname> here");
  f.app.Example.Add("-");
  f.app.Example.Add("");
  f.app.Example.Add("<appname>");
  // A child sits four columns deeper than its parent. A name is followed by a blank and then
  // "(required)" or nothing. A description is followed by " (default: x)", or by a lone blank when
  // the default is empty. Each variable lists its target parameter under it.
  EXPECT_EQ(f.Usage(),
            "tool 2.1\n"
            "\n"
            "USAGE\n"
            "  $ tool [parameters]\n"
            "\n"
            "PARAMETERS\n"
            "  db \n"
            "      use a database \n"
            "        dsn (required)\n"
            "            database address (default: local)\n"
            "\n"
            "  out (required)\n"
            "      output file \n"
            "\n"
            "ENVIRONMENT VARIABLES\n"
            "  TOOL_DSN\n"
            "      dsn\n"
            "\n"
            "  TOOL_OUT\n"
            "      out\n"
            "\n"
            "EXAMPLES\n"
            "  tool db dsn x  # tool here\n"
            "\n"
            "  tool\n"
            "\n");
}

TEST(ParamUsage, SectionsWithoutParameters) {
  Fixture f;
  f.app.Example.Add("<appname> run");
  // With no parameters, the USAGE and PARAMETERS sections and the blank line after the title are
  // left out, but examples still show.
  EXPECT_EQ(f.Usage(), "io.zorvik.dev.version 1.0.0\nEXAMPLES\n  io.zorvik.dev.version run\n\n");
}

TEST(ParamUsage, RegisteringANameTwiceListsItTwice) {
  Fixture f;
  f.app.Param.Add("x", "first", "", "n", "n");
  f.app.Param.Add("x", "second", "d", "y", "n");
  // _ridx keeps the last index registered for a name, so the second registration wins the lookup.
  EXPECT_EQ(f.app.Param._ridx.at("x"), 1);
  std::string screen = f.Usage();
  // Both listed positions print the second registration's text, default and required mark.
  std::string entry = "  x (required)\n      second (default: d)\n";
  EXPECT_EQ(screen,
            "io.zorvik.dev.version 1.0.0\n\nUSAGE\n  $ io.zorvik.dev.version "
            "[parameters]\n\nPARAMETERS\n" +
                entry + entry + "\n");
}

}  // namespace
