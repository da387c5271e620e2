/*
 * Checks ParseFlags and Usage against tables of command lines. Each case runs the parser on an
 * argument list given without the program name, then compares one of three things: a one-line
 * rendering of the resulting Settings, the exact error line, or just the outcome kind. The cases
 * pin these rules: one or two hyphens mean the same, the last value wins, boolean spellings are
 * strict, and parsing stops at the first non-flag argument.
 */
#include "tablor/flags.h"

#include <gtest/gtest.h>

namespace {

using tablor::FlagOutcome;
using tablor::FlagResult;
using tablor::ParseFlags;
using tablor::Settings;

// Renders every Settings field in a fixed order, so one string comparison checks them all. Text
// values sit in brackets, so an empty value shows as [] and stray spaces would be visible.
std::string Describe(const Settings& s) {
  return std::string("noDrop=") + (s.noDrop ? "1" : "0") + " i=[" + s.inputFile + "] t=[" +
         s.tableName + "] sql=" + (s.outSQL ? "1" : "0") + " golang=" + (s.outGolang ? "1" : "0");
}

TEST(ParseFlags, SettingsFromValidCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A value is split only at its first '=', so "--t=x=y" sets t to x=y. "-i=" gives an empty input
  // file rather than an error, while a bare "-i" with nothing after it is an error.
  const Case cases[] = {
      {{}, "noDrop=0 i=[] t=[] sql=0 golang=0"},
      {{"-sql", "-golang", "-i", "tables.json", "-t", "person"},
       "noDrop=0 i=[tables.json] t=[person] sql=1 golang=1"},
      {{"--sql", "--no-drop", "--i", "a.json"}, "noDrop=1 i=[a.json] t=[] sql=1 golang=0"},
      {{"-i=tables.json", "--t=x=y"}, "noDrop=0 i=[tables.json] t=[x=y] sql=0 golang=0"},
      {{"-i="}, "noDrop=0 i=[] t=[] sql=0 golang=0"},
      // A text flag takes the next argument whatever it looks like.
      {{"-t", "-x", "-i", "--"}, "noDrop=0 i=[--] t=[-x] sql=0 golang=0"},
      {{"-t", ""}, "noDrop=0 i=[] t=[] sql=0 golang=0"},
      // The last value counts.
      {{"-i", "a", "-i", "b", "-sql", "-sql=false"}, "noDrop=0 i=[b] t=[] sql=0 golang=0"},
      {{"-sql=1", "-golang=t", "-no-drop=T"}, "noDrop=1 i=[] t=[] sql=1 golang=1"},
      {{"-sql=TRUE", "-golang=true", "-no-drop=True"}, "noDrop=1 i=[] t=[] sql=1 golang=1"},
      {{"-sql", "-sql=0", "-golang", "-golang=f", "-no-drop", "-no-drop=F"},
       "noDrop=0 i=[] t=[] sql=0 golang=0"},
      {{"-sql", "-sql=FALSE", "-golang", "-golang=False"}, "noDrop=0 i=[] t=[] sql=0 golang=0"},
      // A boolean flag never takes the next argument; "false" ends the flags.
      {{"-sql", "false", "-i", "tables.json"}, "noDrop=0 i=[] t=[] sql=1 golang=0"},
      // "--" ends the flags and is dropped; so does a lone "-" or any other non-flag.
      {{"-sql", "--", "-i", "a"}, "noDrop=0 i=[] t=[] sql=1 golang=0"},
      {{"-sql", "-", "-i", "a"}, "noDrop=0 i=[] t=[] sql=1 golang=0"},
      {{"-sql", "", "-i", "a"}, "noDrop=0 i=[] t=[] sql=1 golang=0"},
      {{"file", "-x"}, "noDrop=0 i=[] t=[] sql=0 golang=0"},
  };
  for (const Case& c : cases) {
    FlagResult result = ParseFlags(c.args);
    // ASSERT stops this test at the first row that is not kRun, since its settings would then mean
    // nothing. The printed args name the failing row.
    ASSERT_EQ(result.outcome, FlagOutcome::kRun) << ::testing::PrintToString(c.args);
    EXPECT_EQ(Describe(result.settings), c.want) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseFlags, ErrorLines) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // Messages name the flag with one hyphen even when it was given with two, so "--x=1" reports -x.
  // Three hyphens, or an empty name before '=', are syntax errors rather than unknown flags. A bad
  // boolean value is quoted with escapes, so quote, backslash, newline and non-printing bytes
  // appear as escape sequences.
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-SQL"}, "flag provided but not defined: -SQL"},
      {{"-sql", "-nodrop"}, "flag provided but not defined: -nodrop"},
      {{"---sql"}, "bad flag syntax: ---sql"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-="}, "bad flag syntax: -="},
      {{"-i"}, "flag needs an argument: -i"},
      {{"-sql", "--t"}, "flag needs an argument: -t"},
      {{"-sql=maybe"}, "invalid boolean value \"maybe\" for -sql: parse error"},
      {{"-no-drop="}, "invalid boolean value \"\" for -no-drop: parse error"},
      {{"--golang=yes"}, "invalid boolean value \"yes\" for -golang: parse error"},
      {{"-sql=a\"b\\c\n\x01\xff"},
       "invalid boolean value \"a\\\"b\\\\c\\n\\x01\\xff\" for -sql: parse error"},
      // The first fault wins; nothing after it is looked at.
      {{"-x", "-y"}, "flag provided but not defined: -x"},
  };
  for (const Case& c : cases) {
    FlagResult result = ParseFlags(c.args);
    // EXPECT rather than ASSERT, so every row is checked and reported even after a failure.
    EXPECT_EQ(result.outcome, FlagOutcome::kError) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.error, c.want) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseFlags, HelpWithOneOrTwoHyphens) {
  // Help wins over anything that follows it, including the unknown -x, and "-help=1" still asks
  // for help.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-help"}, {"--h"}, {"--help"}, {"-sql", "-help", "-x"}, {"-help=1"}}) {
    EXPECT_EQ(ParseFlags(args).outcome, FlagOutcome::kHelp) << ::testing::PrintToString(args);
  }
  // Flag names are case sensitive, so "-Help" is unknown. After "--", "-help" is no longer a flag,
  // so the run goes ahead.
  EXPECT_EQ(ParseFlags({"-Help"}).outcome, FlagOutcome::kError);
  EXPECT_EQ(ParseFlags({"--", "-help"}).outcome, FlagOutcome::kRun);
}

TEST(Usage, ElevenLinesWithTheProgramPathAsGiven) {
  // Flags are listed alphabetically. A text flag shows the word string after its name, and each
  // description sits on its own tab-indented line.
  EXPECT_EQ(tablor::Usage("./bin/tablor"),
            "Usage of ./bin/tablor:\n"
            "  -golang\n"
            "    \tOutput Golang code.\n"
            "  -i string\n"
            "    \tInput file to parse.\n"
            "  -no-drop\n"
            "    \tDo not generate DROP statements.\n"
            "  -sql\n"
            "    \tOutput SQL.\n"
            "  -t string\n"
            "    \tName of table to process. If blank all tables are processed.\n");
}

}  // namespace
