/*
 * Exercises the application object through redirected streams and pipes. It covers colour
 * decisions under controlled TERM and NO_COLOR, message formatting, framework options and process
 * exit, line reading at the 4096-byte limit, debug, error and file output, and the locked store.
 * ScopedEnv restores every environment change when its case ends.
 */
#include "application/v3/application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

using Args = std::vector<std::string>;

// Sets an environment variable for the length of a test (nullptr unsets it) and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because setenv may overwrite the text getenv pointed
    // to.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// TERM set as given, with NO_COLOR unset so that TERM alone decides.
struct ScopedTerm {
  explicit ScopedTerm(const char* value) : term("TERM", value) {}
  ScopedEnv term;
  // Members are built in order, so TERM is set first and NO_COLOR cleared second; destruction
  // restores them in reverse.
  ScopedEnv no_color{"NO_COLOR", nullptr};
};

struct Fixture {
  appv3::App app = appv3::New("io.zorvik.dev.version", "1.0.0");
  std::ostringstream out;
  // Redirected in the constructor body, after both members are built, so every message of the test
  // lands in out.
  Fixture() { app.SetOutput(out); }
};

// Feeds `input` to a pipe and answers one prompt from it.
std::string PromptWith(const std::string& input, const std::string& text = "Option: ") {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The writer runs in its own thread, so input larger than the pipe buffer cannot block before
  // the prompt reads it.
  std::thread writer([&] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(fds[1], input.data() + off, input.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    // Closing the write end gives the reader end of input once the data is used up, which the
    // "EOF" and unterminated cases rely on.
    close(fds[1]);
  });
  Fixture f;
  f.app.SetInput(fds[0]);
  std::string answer = f.app.Prompt(text);
  close(fds[0]);  // unblocks a writer with input left over
  writer.join();
  EXPECT_EQ(f.out.str(), text);
  return answer;
}

TEST(Colors, TermDecidesColouring) {
  struct Case {
    const char* term;
    bool color;
  } cases[] = {
      {nullptr, true},          {"", true},
      {"xterm", false},         {"screen", false},
      {"vt100", false},         {"dumb", false},
      {"xterm-256color", true}, {"screen-256color", true},
      {"my-xterm-color", true}, {"XTERM-COLOR", false},
  };
  for (const auto& c : cases) {
    ScopedTerm term(c.term);
    // TERM matching is by case-sensitive substring: "my-xterm-color" colours but "XTERM-COLOR"
    // does not, while unset and empty both colour.
    EXPECT_EQ(appv3::colorterm(), c.color) << (c.term ? c.term : "(unset)");
    appv3::Color color;
    EXPECT_EQ(color.Sgreenf("[info] "), c.color ? "\033[92m[info] \033[0m" : "[info] ");
    EXPECT_EQ(color.Sredf("%v!", 5), c.color ? "\033[91m5!\033[0m" : "5!");
    // The nocolor switch wins whatever TERM says.
    color.nocolor = true;
    EXPECT_EQ(color.Sredf("[error] "), "[error] ");
  }
}

TEST(Colors, NonEmptyNoColorTurnsColouringOff) {
  ScopedEnv term("TERM", "xterm-256color");
  // Only emptiness of NO_COLOR counts, so "0" and "false" still turn colouring off.
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true}, {"", true}, {"1", false}, {"0", false}, {"false", false}};
  for (const auto& [value, color] : cases) {
    ScopedEnv no_color("NO_COLOR", value);
    EXPECT_EQ(appv3::nocolorenv(), !color) << (value ? value : "(unset)");
    EXPECT_EQ(appv3::Color().Sgreenf("[info] "), color ? "\033[92m[info] \033[0m" : "[info] ")
        << (value ? value : "(unset)");
  }
}

TEST(AppOutput, MessagesWithAndWithoutColour) {
  ScopedTerm term("xterm-256color");
  Fixture f;
  f.app.Out("io.zorvik.dev.version", "1.0.0");
  f.app.Out();
  // With no values Info still prints the mark and a line end.
  f.app.Info();
  f.app.Info("created", 3);
  // An Error value prints as its message text.
  f.app.Error(appv3::Error{"read VERSION: is a directory"});
  f.app.Banner();
  f.app.Color.nocolor = true;
  f.app.Info("plain");
  f.app.Error("plain", int64_t{-1});
  EXPECT_EQ(f.out.str(),
            "io.zorvik.dev.version 1.0.0\n"
            "\n"
            "\033[92m[info] \033[0m\n"
            "\033[92m[info] \033[0mcreated 3\n"
            "\033[91m[error] \033[0mread VERSION: is a directory\n"
            "\033[92m[info] \033[0mio.zorvik.dev.version, 1.0.0\n"
            "[info] plain\n"
            "[error] plain -1\n");
  EXPECT_EQ(f.app.Version(), "io.zorvik.dev.version, 1.0.0");
}

TEST(AppParse, FrameworkOptions) {
  ScopedTerm term("xterm-256color");
  const std::string screen_start = "io.zorvik.dev.version 1.0.0\n\nUSAGE\n";
  struct Case {
    Args args;
    bool exit;
    std::string out_prefix;  // whole output when it does not end in "..."
    bool nocolor, debug, error;
  } cases[] = {
      {{}, false, "", false, false, true},
      {{"--version"},
       true,
       "\033[92m[info] \033[0mio.zorvik.dev.version, 1.0.0\n",
       false,
       false,
       true},
      {{"--version", "--nocolor"},
       true,
       "[info] io.zorvik.dev.version, 1.0.0\n",
       true,
       false,
       true},
      {{"--version", "--help"}, true, screen_start + "...", false, false, true},
      {{"--help"}, true, screen_start + "...", false, false, true},
      {{"--debug"}, false, "", false, true, true},
      {{"--nocolor", "need", "x"}, false, "", true, false, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    // "need" is required, so every case without "need x" carries the missing-parameter error,
    // including those that exit.
    f.app.Param.Add("need", "a required value", "", "y", "n");
    Args args = c.args;
    args.insert(args.begin(), "prog");
    // ParseArgs lets the exit cases be checked without ending the test process. With "--version"
    // and "--help" together, help wins.
    appv3::ParseResult r = f.app.ParseArgs(args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.next == appv3::ParseResult::Next::kExit, c.exit) << label;
    std::string out = f.out.str();
    if (c.out_prefix.ends_with("...")) {
      EXPECT_TRUE(out.starts_with(c.out_prefix.substr(0, c.out_prefix.size() - 3))) << label;
    } else {
      EXPECT_EQ(out, c.out_prefix) << label;
    }
    EXPECT_EQ(f.app.Color.nocolor, c.nocolor) << label;
    EXPECT_EQ(f.app.debug, c.debug) << label;
    ASSERT_EQ(r.error.has_value(), c.error) << label;
    if (r.error) {
      EXPECT_EQ(r.error->message, "missing required parameters: need");
    }
  }
}

TEST(AppParse, HelpAndVersionEndTheProcessWithStatusZero) {
  // Reaching exit(3) would mean Parse returned. Status 0 shows it ended the process after the
  // usage screen, despite the missing "need".
  EXPECT_EXIT(
      {
        Fixture f;
        f.app.Param.Add("need", "", "", "y", "n");
        f.app.Parse({"prog", "--help"});
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  Fixture f;
  // With no required parameters a stray word is no error and is kept in _other.
  EXPECT_FALSE(f.app.Parse({"prog", "stray"}));
  EXPECT_EQ(f.app.Param._other, Args{"stray"});
}

TEST(AppPrompt, ReadsOneLine) {
  // 5000 bytes and a line end fill the buffer with 4096 bytes and no line end, so those are
  // returned and the rest is dropped. For 4095 bytes and "\r\n", the full read ends in "\r", which
  // is dropped. The "\r" in "cr at end\r" stays because that read did not fill the buffer.
  struct Case {
    std::string input, want;
  } cases[] = {
      {"3\n", "3"},
      {"3\r\n", "3"},
      {"3\r\nrest\n", "3"},
      {"last line", "last line"},
      {"cr at end\r", "cr at end\r"},
      {"\n", ""},
      {"", "EOF"},
      {std::string(5000, 'a') + "\n", std::string(4096, 'a')},
      {std::string(4095, 'a') + "\r\n", std::string(4095, 'a')},
      {std::string(4096, 'a'), std::string(4096, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PromptWith(c.input), c.want) << c.input.substr(0, 20);
  }
}

TEST(AppPrompt, WritesValuesAndReportsReadFailures) {
  EXPECT_EQ(PromptWith("x\n", "a"), "x");
  Fixture f;
  f.app.SetInput(-1);
  // Descriptor -1 makes read fail, so the answer is the error text. The prompt shows "n1 2": no
  // blank after the text "n", one between the two integers.
  EXPECT_EQ(f.app.Prompt("n", 1, 2), "read /dev/stdin: bad file descriptor");
  EXPECT_EQ(f.out.str(), "n1 2");
  // A fresh reader each call: what the first read took beyond its line is gone.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "1\n2\n", 4), 4);
  close(fds[1]);
  f.app.SetInput(fds[0]);
  EXPECT_EQ(f.app.Prompt(), "1");
  // The first read took both lines and kept only "1", so the second prompt finds the pipe at end
  // of input.
  EXPECT_EQ(f.app.Prompt(), "EOF");
  close(fds[0]);
}

TEST(AppExtras, DebugErrorAndFile) {
  Fixture f;
  std::ostringstream err;
  f.app.SetErrorOutput(err);
  f.app.Color.nocolor = true;
  f.app.ToDebug("hidden");
  f.app.debug = true;
  f.app.ToDebug("shown");
  f.app.ToError("bad thing");
  EXPECT_EQ(f.out.str(), "[debug] shown\n");
  EXPECT_EQ(err.str(), "[error] bad thing\n");

  testsupport::TempDir dir;
  std::string path = (dir / "notes").string();
  EXPECT_FALSE(f.app.ToFile(path, "first"));
  // The second write replaces the file's whole content.
  EXPECT_FALSE(f.app.ToFile(path, "second"));
  EXPECT_EQ(testsupport::ReadFile(path), "second");
  // The parent directory does not exist, so opening the file fails.
  auto bad = f.app.ToFile((dir / "missing" / "notes").string(), "x");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->message.rfind("open ", 0), 0u) << bad->message;
  EXPECT_NE(bad->message.find("no such file or directory"), std::string::npos);
}

TEST(Store, GetAndSetFromManyThreads) {
  appv3::App app("a", "1");
  EXPECT_EQ(app.Data.Get("k"), "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&app, t] {
      for (int i = 0; i < 500; ++i) {
        app.Data.Set("k" + std::to_string(t), std::to_string(i));
        // Each thread sets only its own key while all read "k0", so each final value is that
        // thread's last write, "499".
        app.Data.Get("k0");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(app.Data.Get("k" + std::to_string(t)), "499");
  // An empty stored value reads back the same as an absent key.
  app.Data.Set("k0", "");
  EXPECT_EQ(app.Data.Get("k0"), "");
}

}  // namespace
