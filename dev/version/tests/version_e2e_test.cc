// Runs the built version program the way a user does: arguments, standard input, TERM and a
// VERSION file in the working folder.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/support/small_disk.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::TempDir;
using Args = std::vector<std::string>;

// The title line; every run that gets past argument parsing prints it first.
const std::string kIdent = "io.zorvik.dev.version 1.0.0\n";
// The menu starts and ends with a blank line, and the prompt has no line end because the answer is
// read after it.
const std::string kMenu =
    "\n1) Development\n2) Initialize\n3) Major\n4) Minor\n5) Maintenance\n\nOption: ";
// The red error marker printed when colour is on; without colour the marker is plain "[error] ".
const std::string kRedError = "\033[91m[error] \033[0m";

// The program's own parameters come first, then an empty line, then the framework's; the separator
// entry "-" is not shown.
const std::string kUsage =
    "io.zorvik.dev.version 1.0.0\n"
    "\n"
    "USAGE\n"
    "  $ io.zorvik.dev.version [parameters]\n"
    "\n"
    "PARAMETERS\n"
    "  init \n"
    "      create new VERSION file with this value (default: 1.0.0)\n"
    "  major \n"
    "      bump major version (default: n)\n"
    "  minor \n"
    "      bump minor version (default: n)\n"
    "  maint \n"
    "      bump maintenance version (default: n)\n"
    "  dvlp \n"
    "      bump development version (default: n)\n"
    "\n"
    "  --version \n"
    "      display version information then exit (default: false)\n"
    "  --debug \n"
    "      enable debugging information (default: false)\n"
    "  --nocolor \n"
    "      disable color output (default: false)\n"
    "  --help \n"
    "      display this information (default: false)\n"
    "\n";

// Every run gets a working folder and a TERM, "xterm" by default, under which these tests' errors
// show no colour. NO_COLOR is passed as nullopt so that the caller's own setting does not decide
// the output.
RunResult RunVersion(const std::filesystem::path& cwd, const Args& args,
                     std::optional<std::string> input = std::nullopt,
                     std::optional<std::string> term = "xterm") {
  testsupport::RunOptions options;
  options.cwd = cwd;
  options.stdin_text = std::move(input);
  options.env["TERM"] = std::move(term);
  options.env["NO_COLOR"] = std::nullopt;
  return testsupport::Run(VERSION_BIN, args, options);
}

// Names of the entries in `dir`, so tests can see that no temporary file is left behind.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Sorted so comparisons with a fixed list do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

struct Case {
  std::string label;
  std::optional<std::string> before;  // VERSION content; unset: no file
  Args args;
  std::optional<std::string> input;
  std::string out;
  int status;
  std::optional<std::string> after;  // unset: the file must not exist
};

void Check(const Case& c) {
  TempDir dir;
  if (c.before) testsupport::WriteFile(dir / "VERSION", *c.before);
  RunResult r = RunVersion(dir.path(), c.args, c.input);
  EXPECT_EQ(r.out, c.out) << c.label;
  // Everything, errors too, goes to standard output, so standard error must stay empty.
  EXPECT_EQ(r.err, "") << c.label;
  EXPECT_EQ(r.status, c.status) << c.label;
  EXPECT_EQ(ReadFile(dir / "VERSION"), c.after) << c.label;
  // One entry when VERSION was there and none otherwise, so no temporary file is left and no
  // VERSION is created.
  EXPECT_EQ(Entries(dir.path()).size(), c.before ? 1u : 0u) << c.label;
}

// Worked examples: maint raises the third field (1.2.3 to 1.2.4), minor the second, major the
// first, and dvlp on 1.4.2 gives 0.0.3. A menu answer outside 1 to 5 rewrites the number
// unchanged, but without leading zeros or sign. The file is written with no line end and with any
// fourth field dropped. init with the value "true" writes 1.0.0, and menu answer 2 does the same.
TEST(VersionRun, Bumps) {
  // clang-format off
  const Case cases[] = {
      {"menu without file", {}, {}, "3\n", kIdent + kMenu, 0, {}},
      {"init true without file", {}, {"init", "true"}, {}, kIdent, 0, {}},
      {"init true rewrites", "7.7.7\n", {"init", "true"}, {}, kIdent, 0, "1.0.0"},
      {"init value shows menu", "1.4.2", {"init", "2.0.0"}, "4\n", kIdent + kMenu, 0, "1.5.2"},
      {"init takes major", "1.4.2", {"init", "major"}, "5\n", kIdent + kMenu, 0, "1.4.3"},
      {"minor drops line end", "1.4.2\n", {"minor"}, {}, kIdent, 0, "1.5.2"},
      {"major", "1.4.2", {"major"}, {}, kIdent, 0, "2.4.2"},
      {"dvlp", "1.4.2", {"dvlp"}, {}, kIdent, 0, "0.0.3"},
      {"maint drops fourth field", "1.4.2.7", {"maint"}, {}, kIdent, 0, "1.4.3"},
      {"several line ends", "1.4.2\n\n\n", {"minor"}, {}, kIdent, 0, "1.5.2"},
      {"leading zeros, answer 9", "01.02.03", {}, "9\n", kIdent + kMenu, 0, "1.2.3"},
      {"plus sign", "+1.2.3", {"maint"}, {}, kIdent, 0, "1.2.4"},
      {"minus sign", "-1.2.3", {"major"}, {}, kIdent, 0, "0.2.3"},
      {"answer 0", "01.2.3", {}, "0\n", kIdent + kMenu, 0, "1.2.3"},
      {"answer 6", "01.2.3", {}, "6\n", kIdent + kMenu, 0, "1.2.3"},
      {"answer -1", "01.2.3", {}, "-1\n", kIdent + kMenu, 0, "1.2.3"},
      {"answer with CR LF", "1.2.3", {}, "1\r\n", kIdent + kMenu, 0, "0.0.4"},
      {"answer without line end", "1.2.3", {}, "2", kIdent + kMenu, 0, "1.0.0"},
      {"stray argument", "1.2.3", {"bogus", "maint"}, {}, kIdent, 0, "1.2.4"},
      {"debug changes nothing", "1.2.3", {"--debug", "maint"}, {}, kIdent, 0, "1.2.4"},
  };
  // clang-format on
  for (const auto& c : cases) Check(c);
}

// Each failure prints the title, then the error, and leaves VERSION byte for byte as it was; only
// an argument error comes before the title, so it is printed alone. Only line feeds are dropped
// from the file, so a CR stays on the last field and is quoted. Raising a field that holds
// INT64_MAX is refused, in dvlp mode as well. When input ends at the menu, the answer text is
// "EOF".
TEST(VersionRun, Failures) {
  auto err = [](const std::string& text) { return "[error] " + text + "\n"; };
  const std::string kFields = R"(needs 3 numbers joined by ".")";
  // clang-format off
  const Case cases[] = {
      {"CR before line end", "1.4.2\r\n", {"minor"}, {},
       kIdent + err(R"(parsing "2\r": invalid syntax)"), 1, "1.4.2\r\n"},
      {"space", "1. 4.2", {"minor"}, {}, kIdent + err(R"(parsing " 4": invalid syntax)"), 1, "1. 4.2"},
      {"letter", "1.4.x", {"minor"}, {}, kIdent + err(R"(parsing "x": invalid syntax)"), 1, "1.4.x"},
      {"empty file", "", {"minor"}, {}, kIdent + err(R"(parsing "": invalid syntax)"), 1, ""},
      {"one field", "1", {"minor"}, {}, kIdent + err("VERSION holds 1 field, " + kFields), 1, "1"},
      {"two fields", "1.2", {"minor"}, {}, kIdent + err("VERSION holds 2 fields, " + kFields), 1, "1.2"},
      {"out of range", "1.99999999999999999999.0", {"minor"}, {},
       kIdent + err(R"(parsing "99999999999999999999": value out of range)"), 1, "1.99999999999999999999.0"},
      {"cannot raise", "1.9223372036854775807.0", {"minor"}, {},
       kIdent + err("version number too large to raise: 1.9223372036854775807.0"), 1, "1.9223372036854775807.0"},
      {"cannot raise in development mode", "4.5.9223372036854775807\n", {"dvlp"}, {},
       kIdent + err("version number too large to raise: 4.5.9223372036854775807"), 1, "4.5.9223372036854775807\n"},
      {"empty answer", "1.2.3", {}, "\n", kIdent + kMenu + err(R"(parsing "": invalid syntax)"), 1, "1.2.3"},
      {"spaces answer", "1.2.3", {}, "  \n", kIdent + kMenu + err(R"(parsing "  ": invalid syntax)"), 1, "1.2.3"},
      {"letters answer", "1.2.3", {}, "minor\n", kIdent + kMenu + err(R"(parsing "minor": invalid syntax)"), 1, "1.2.3"},
      {"huge answer", "1.2.3", {}, "99999999999999999999\n",
       kIdent + kMenu + err(R"(parsing "99999999999999999999": value out of range)"), 1, "1.2.3"},
      {"end of input", "1.2.3", {}, "", kIdent + kMenu + err(R"(parsing "EOF": invalid syntax)"), 1, "1.2.3"},
      {"bad answer without file", {}, {}, "x\n", kIdent + kMenu + err(R"(parsing "x": invalid syntax)"), 1, {}},
      {"valued parameter last", "1.2.3", {"major", "init"}, {}, err("missing value for parameter: init"), 1, "1.2.3"},
  };
  // clang-format on
  for (const auto& c : cases) Check(c);
}

// --help prints the usage and --version one info line, both without the title. Both exit 0 with
// VERSION untouched, though the answer 4 waits on standard input; with both given, the usage is
// printed. The green info marker follows the same TERM cases as the error marker.
TEST(VersionRun, FrameworkOptionsPrintAndExit) {
  struct OptCase {
    Args args;
    std::optional<std::string> term;
    std::string out;
  } cases[] = {
      {{"--help"}, "xterm-256color", kUsage},
      {{"--help", "--version"}, {}, kUsage},
      {{"major", "--help"}, "xterm", kUsage},
      {{"--version"}, "xterm", "[info] io.zorvik.dev.version, 1.0.0\n"},
      {{"--version"}, {}, "\033[92m[info] \033[0mio.zorvik.dev.version, 1.0.0\n"},
      {{"--version"}, "screen-256color", "\033[92m[info] \033[0mio.zorvik.dev.version, 1.0.0\n"},
      {{"--version", "--nocolor"}, "", "[info] io.zorvik.dev.version, 1.0.0\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testsupport::WriteFile(dir / "VERSION", "1.2.3");
    RunResult r = RunVersion(dir.path(), c.args, "4\n", c.term);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(ReadFile(dir / "VERSION"), "1.2.3") << label;
  }
}

// In these cases colour is on when TERM is unset or empty or ends in "color", and off for xterm,
// vt100, dumb and screen; --nocolor turns it off regardless.
TEST(VersionRun, ErrorColourFollowsTerm) {
  struct TermCase {
    std::optional<std::string> term;
    Args extra;
    bool color;
  } cases[] = {
      {std::nullopt, {}, true},
      {"", {}, true},
      {"xterm", {}, false},
      {"vt100", {}, false},
      {"dumb", {}, false},
      {"screen", {}, false},
      {"xterm-256color", {}, true},
      {"rxvt-xterm-color", {}, true},
      {"xterm-256color", {"--nocolor"}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // A VERSION of "bad" makes every run fail at parsing, so each prints an error marker.
    testsupport::WriteFile(dir / "VERSION", "bad");
    Args args = c.extra;
    args.push_back("minor");
    RunResult r = RunVersion(dir.path(), args, {}, c.term);
    std::string mark = c.color ? kRedError : "[error] ";
    EXPECT_EQ(r.out, kIdent + mark + "parsing \"bad\": invalid syntax\n")
        << c.term.value_or("unset");
    EXPECT_EQ(r.status, 1);
  }
}

// NO_COLOR holding any text turns colours off on a terminal that shows them; empty, it does not.
TEST(VersionRun, NoColorTurnsColourOff) {
  struct Case {
    std::string no_color;
    Args args;
    std::string out;
  } cases[] = {
      {"1", {"--version"}, "[info] io.zorvik.dev.version, 1.0.0\n"},
      {"0", {"minor"}, kIdent + "[error] parsing \"bad\": invalid syntax\n"},
      {"", {"minor"}, kIdent + kRedError + "parsing \"bad\": invalid syntax\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testsupport::WriteFile(dir / "VERSION", "bad");
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env["TERM"] = "xterm-256color";
    options.env["NO_COLOR"] = c.no_color;
    // Run directly, because RunVersion would set NO_COLOR to nullopt.
    RunResult r = testsupport::Run(VERSION_BIN, c.args, options);
    EXPECT_EQ(r.out, c.out) << "NO_COLOR=" << c.no_color;
    EXPECT_EQ(r.err, "");
  }
}

// Either bump is accepted, but only one may happen.
TEST(VersionRun, SeveralModesApplyExactlyOne) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.4.2");
  RunResult r = RunVersion(dir.path(), {"major", "minor"});
  EXPECT_EQ(r.out, kIdent);
  EXPECT_EQ(r.status, 0);
  auto after = ReadFile(dir / "VERSION");
  EXPECT_TRUE(after == "2.4.2" || after == "1.5.2") << after.value_or("(none)");
}

// A dangling link and a link to itself both count as no file: the run ends with 0, and the link's
// target is not created.
TEST(VersionRun, UnopenableVersionCountsAsAbsent) {
  TempDir dir;
  std::filesystem::create_symlink("nowhere", dir / "VERSION");
  RunResult r = RunVersion(dir.path(), {"init", "true"});
  EXPECT_EQ(r.out, kIdent);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

  TempDir loop;
  std::filesystem::create_symlink("VERSION", loop / "VERSION");
  // With no mode given, the menu is still shown before the file is looked for.
  r = RunVersion(loop.path(), {}, "4\n");
  EXPECT_EQ(r.out, kIdent + kMenu);
  EXPECT_EQ(r.status, 0);
}

TEST(VersionRun, UnreadableVersionCountsAsAbsent) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.2.3");
  // Write-only: the file exists but cannot be read, and that counts as absent.
  chmod((dir / "VERSION").c_str(), 0200);
  RunResult r;
  if (geteuid() != 0) {
    r = RunVersion(dir.path(), {"minor"});
  } else {
    // Root reads every file, so the program runs as an unprivileged user instead.
    chmod(dir.path().c_str(), 0711);
    // Folder mode 0711 lets the unprivileged user reach VERSION inside without listing the folder.
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env["TERM"] = "xterm";
    options.user = testsupport::kNobody;
    r = testsupport::Run(VERSION_BIN, {"minor"}, options);
  }
  EXPECT_EQ(r.out, kIdent);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Permission restored so the test itself can read the content back.
  chmod((dir / "VERSION").c_str(), 0600);
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.2.3");
}

TEST(VersionRun, DirectoryNamedVersion) {
  TempDir dir;
  std::filesystem::create_directory(dir / "VERSION");
  RunResult r = RunVersion(dir.path(), {"minor"});
  // A folder is not taken as absent: the read fails, the error names the file, and the run ends
  // with 1.
  EXPECT_EQ(r.out, kIdent + "[error] read VERSION: is a directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "VERSION"));
}

TEST(VersionRun, EndlessDeviceIsRefused) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir / "VERSION");
  RunResult r = RunVersion(dir.path(), {"minor"});
  // The link to the endless device is refused as not a regular file and left as it was.
  EXPECT_EQ(r.out, kIdent + "[error] read VERSION: not a regular file\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "VERSION"));
}

// The link is followed: real gets the new number and keeps mode 0640, VERSION stays a link, and no
// other file appears.
TEST(VersionRun, RewriteKeepsPermissionsAndLinks) {
  TempDir dir;
  testsupport::WriteFile(dir / "real", "1.4.2");
  chmod((dir / "real").c_str(), 0640);
  std::filesystem::create_symlink("real", dir / "VERSION");
  RunResult r = RunVersion(dir.path(), {"minor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "VERSION"));
  EXPECT_EQ(ReadFile(dir / "real"), "1.5.2");
  struct stat st;
  ASSERT_EQ(stat((dir / "real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"VERSION", "real"}));
}

TEST(VersionRobustness, TenMillionLineEnds) {
  TempDir dir;
  // Ten million line ends after the number are all dropped before parsing.
  testsupport::WriteFile(dir / "VERSION", "1.4.2" + std::string(10'000'000, '\n'));
  RunResult r = RunVersion(dir.path(), {"minor"});
  EXPECT_EQ(r.out, kIdent);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.5.2");

  std::string only_line_ends(10'000'000, '\n');
  testsupport::WriteFile(dir / "VERSION", only_line_ends);
  r = RunVersion(dir.path(), {"minor"});
  std::string quoted;
  // Quote turns each line feed into the two characters \n, and the message keeps only the first 64
  // bytes of input, so 64 escapes are followed by "...".
  for (int i = 0; i < 64; ++i) quoted += "\\n";
  EXPECT_EQ(r.out, kIdent + "[error] parsing \"" + quoted + "\"...: invalid syntax\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ReadFile(dir / "VERSION") == only_line_ends);
}

TEST(VersionRobustness, ClosedStandardInputAtTheMenu) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.2.3");
  testsupport::RunOptions options;
  options.cwd = dir.path();
  // With standard input closed, the prompt's answer is the read error's text, which ParseInt then
  // rejects.
  options.close_stdin = true;
  options.env["TERM"] = "dumb";
  RunResult r = testsupport::Run(VERSION_BIN, {}, options);
  EXPECT_EQ(r.out,
            kIdent + kMenu +
                "[error] parsing \"read /dev/stdin: bad file descriptor\": invalid syntax\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.2.3");
}

// A VERSION file on a tiny file system that is already full.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mnt_ = dir_ / "mnt";
    // Skips instead of failing where a tmpfs cannot be mounted.
    if (auto why = disk_.Mount(mnt_, 64)) GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
  }

  TempDir dir_;
  std::filesystem::path mnt_;
  testsupport::SmallDisk disk_;
};

TEST_F(FullDisk, FailedWriteKeepsTheOldNumber) {
  testsupport::WriteFile(mnt_ / "VERSION", "1.4.2");
  {
    std::ofstream filler(mnt_ / "filler", std::ios::binary);
    std::string block(4096, 'f');
    // Writes 4096-byte blocks until a write fails or 64 are done, flushing each one so a failure
    // shows in the stream state.
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  }
  RunResult r = RunVersion(mnt_, {"minor"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with(kIdent + "[error] ")) << r.out;
  EXPECT_NE(r.out.find("no space left on device"), std::string::npos) << r.out;
  // The old number is kept and no temporary file is left beside VERSION.
  EXPECT_EQ(ReadFile(mnt_ / "VERSION"), "1.4.2");
  EXPECT_EQ(Entries(mnt_), (std::vector<std::string>{"VERSION", "filler"}));
}

TEST_F(FullDisk, ReadOnlyFileSystemKeepsTheOldNumber) {
  testsupport::WriteFile(mnt_ / "VERSION", "1.4.2\n");
  ASSERT_EQ(disk_.MakeReadOnly(), std::nullopt);
  RunResult r = RunVersion(mnt_, {"major"});
  // A read-only file system makes the run fail at open, before any write.
  EXPECT_EQ(r.out, kIdent + "[error] open VERSION: read-only file system\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(mnt_ / "VERSION"), "1.4.2\n");
  EXPECT_EQ(Entries(mnt_), std::vector<std::string>{"VERSION"});
}

// Forty runs started together each bump once: none reads a number another is replacing.
TEST(VersionConcurrency, FortySimultaneousBumpsAllCount) {
  // The same 40 runs happen once on a lone file and once on a file with a second hard link.
  for (bool linked : {false, true}) {
    TempDir dir;
    testsupport::WriteFile(dir / "VERSION", "1.2.0");
    // A second link makes every run rewrite the file in place instead of replacing it.
    if (linked) std::filesystem::create_hard_link(dir / "VERSION", dir / "other");
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env["TERM"] = "xterm";
    std::vector<testsupport::Started> runs;
    // All are started before any is waited for, and each adds one to the third field.
    for (int i = 0; i < 40; ++i)
      runs.push_back(testsupport::Start(VERSION_BIN, {"maint"}, options));
    for (auto& run : runs) {
      RunResult r = testsupport::Wait(run);
      EXPECT_EQ(r.out, kIdent);
      EXPECT_EQ(r.status, 0);
    }
    // Forty maint bumps from 1.2.0 give 1.2.40 only if every bump counted.
    EXPECT_EQ(ReadFile(dir / "VERSION"), "1.2.40") << (linked ? "linked" : "single");
    // No temporary file is left: only VERSION, plus other when linked.
    EXPECT_EQ(Entries(dir.path()).size(), linked ? 2u : 1u);
  }
}

// A user's own lock on VERSION (flock VERSION version maint) is waited for a few seconds, then the
// run ends with an error and VERSION untouched; it never hangs.
TEST(VersionConcurrency, LockHeldByAnotherProcessEndsWithAnError) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock(1) is not installed";
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.2.0");
  testsupport::RunOptions options;
  options.cwd = dir.path();
  options.env["TERM"] = "xterm";
  // flock holds its own lock on VERSION for as long as the version program it starts is running,
  // so that program meets a lock it can never get.
  testsupport::Started run =
      testsupport::Start("/usr/bin/flock", {"VERSION", VERSION_BIN, "maint"}, options);
  // Far beyond the wait: a run still going then is hanging, and is ended so the test fails.
  std::atomic<bool> ended = false;
  std::thread watchdog([&] {
    // Polls every 100 ms for at most 600 rounds, 60 seconds in all.
    for (int i = 0; i < 600 && !ended; ++i) usleep(100'000);
    // Kills a run still going then, so Wait returns and the test fails instead of hanging.
    if (!ended) kill(run.pid, SIGKILL);
  });
  RunResult r = testsupport::Wait(run);
  // Set after Wait so the watchdog stops polling; it is joined before the thread object goes away.
  ended = true;
  watchdog.join();
  EXPECT_EQ(r.out, kIdent + "[error] VERSION is locked by another process\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.2.0");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"VERSION"});
}

TEST(VersionRun, NamedPipeIsRefusedWithoutWaiting) {
  TempDir dir;
  // A named pipe with no writer would block a plain open for reading; the expected error shows the
  // run refuses it instead.
  ASSERT_EQ(mkfifo((dir / "VERSION").c_str(), 0644), 0);
  RunResult r = RunVersion(dir.path(), {"minor"});
  EXPECT_EQ(r.out, kIdent + "[error] read VERSION: not a regular file\n");
  EXPECT_EQ(r.status, 1);
  struct stat st;
  ASSERT_EQ(lstat((dir / "VERSION").c_str(), &st), 0);
  // The pipe itself is left in place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// How VERSION is rewritten keeps what a rewrite in place keeps: its links, owner and group.
TEST(VersionRun, RewriteKeepsHardLinksOwnerAndGroup) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.4.2");
  // A second hard link makes a replacement visible: copy must see the new number, and the link
  // count must stay 2.
  std::filesystem::create_hard_link(dir / "VERSION", dir / "copy");
  RunResult r = RunVersion(dir.path(), {"minor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "copy"), "1.5.2");
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "VERSION"), 2u);

  // The owner part needs root, which can give the file to kNobody.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
  std::filesystem::remove(dir / "copy");
  ASSERT_EQ(chown((dir / "VERSION").c_str(), testsupport::kNobody, testsupport::kNobody), 0);
  chmod((dir / "VERSION").c_str(), 0640);
  r = RunVersion(dir.path(), {"minor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.6.2");
  struct stat st;
  ASSERT_EQ(stat((dir / "VERSION").c_str(), &st), 0);
  // Owner, group and mode survive a rewrite run by root on a file root does not own.
  EXPECT_EQ(st.st_uid, testsupport::kNobody);
  EXPECT_EQ(st.st_gid, testsupport::kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"VERSION"});
}

// Permission cases, run as an unprivileged user when the tests run as root.
class VersionUnprivileged : public ::testing::Test {
 protected:
  // Runs as kNobody when the tests run as root, so file permissions apply to the program.
  RunResult Run(const Args& args) {
    testsupport::RunOptions options;
    options.cwd = dir_.path();
    options.env["TERM"] = "xterm";
    if (geteuid() == 0) options.user = testsupport::kNobody;
    return testsupport::Run(VERSION_BIN, args, options);
  }
  // Gives `path` to the user the program runs as.
  void Own(const std::filesystem::path& path) {
    // As a non-root user the file is already the user's own, so nothing changes.
    if (geteuid() == 0)
      ASSERT_EQ(chown(path.c_str(), testsupport::kNobody, testsupport::kNobody), 0);
  }
  TempDir dir_;
};

TEST_F(VersionUnprivileged, ReadOnlyVersionIsRefused) {
  // The folder is writable for everyone, yet the read-only VERSION is still refused at open.
  chmod(dir_.path().c_str(), 0777);
  testsupport::WriteFile(dir_ / "VERSION", "1.4.2");
  Own(dir_ / "VERSION");
  chmod((dir_ / "VERSION").c_str(), 0444);
  RunResult r = Run({"minor"});
  EXPECT_EQ(r.out, kIdent + "[error] open VERSION: permission denied\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir_ / "VERSION"), "1.4.2");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "VERSION").c_str(), &st), 0);
  // The mode stays 0444 and no temporary file is left.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"VERSION"});
}

// The folder is not the user's to change, but VERSION is writable: it is rewritten in place.
TEST_F(VersionUnprivileged, WritableVersionInAFolderThatIsNot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a folder that belongs to another user";
  // At 0755 the root-owned folder lets the unprivileged user create no file in it, so only a
  // rewrite in place can succeed.
  chmod(dir_.path().c_str(), 0755);
  testsupport::WriteFile(dir_ / "VERSION", "1.4.2\n");
  chmod((dir_ / "VERSION").c_str(), 0666);
  RunResult r = Run({"major"});
  EXPECT_EQ(r.out, kIdent);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "VERSION"), "2.4.2");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "VERSION").c_str(), &st), 0);
  // Still owned by root: the file was rewritten, not replaced by one the user created.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);

  // Another user's file in a folder the user may write: owner and group stay, so in place too.
  chmod(dir_.path().c_str(), 0777);
  // The folder is now 0777; the file is still another user's, and the rewrite keeps it with owner
  // root.
  r = Run({"major"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "VERSION"), "3.4.2");
  ASSERT_EQ(stat((dir_ / "VERSION").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"VERSION"});
}

}  // namespace
