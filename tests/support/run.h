// Helpers for end-to-end tests: run a built program the way a user would and capture everything.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of `name` inside the folder.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// How to start the program. Unset optionals mean: inherit from the test process.
struct RunOptions {
  std::optional<std::string> stdin_text;  // fed to standard input; unset gives /dev/null
  bool close_stdin = false;               // start with standard input closed entirely
  std::filesystem::path cwd;              // working folder; empty keeps the test's own
  std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
  std::optional<std::string> argv0;  // argument zero; defaults to the program path
  // Run as this user id and the same group id, no other groups (root). The program runs from a
  // copy in a folder every user may enter, so it is reachable wherever the build tree lives.
  std::optional<uid_t> user;
  bool hide_fd_links = false;  // run where its /proc/self/fd is empty (root; see CanHideFdLinks)
};

// The user id that tests give to an unprivileged program.
inline constexpr uid_t kNobody = 65534;

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

// A program started by Start and not yet waited for.
struct Started {
  pid_t pid = -1;
  int out = -1, err = -1, in = -1;  // the test's ends of the pipes; in is -1 without input
  std::string input;
  std::shared_ptr<const TempDir> copy;  // holds the program's copy for RunOptions::user
};

// Starts `program` with `args` (argument zero excluded) and returns at once.
Started Start(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// Feeds the input, collects both outputs and waits for the program to end.
RunResult Wait(Started& started);

// Runs `program` with `args` (argument zero excluded) and waits for it to end.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// Runs `body` without root's right to read and write everything: in a child process as kNobody
// (its group and no others) when the test runs as root, else in the test process. Returns what
// `body` returned, or a text saying why it could not run.
std::string AsUnprivileged(const std::function<std::string()>& body);

// True when programs can be run with RunOptions::hide_fd_links here (it needs root).
bool CanHideFdLinks();

// Whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Writes `content` to `path`, replacing it; fails the current test when that is impossible.
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace testsupport
