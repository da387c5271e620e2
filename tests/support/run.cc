/*
 * Runs programs for end-to-end tests in a forked child whose three standard streams are pipes,
 * optionally as another user, in another folder, with a changed environment or with its fd links
 * hidden, and collects both outputs and the exit status. Start builds pipes and arguments before
 * forking; the child wires streams and drops privileges before exec. Wait must then be called once
 * on the returned Started, since it closes the test's pipe ends and reaps the child.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "wbtest-XXXXXX").string();
  // mkdtemp replaces the Xs inside the buffer, so tmpl holds the created path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may remove permissions from entries; give them back so that removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped because chmod follows them and would change their targets instead.
    if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

namespace {

// In a child: gives it a mount table of its own where its /proc/self/fd is an empty folder, as
// where /proc is missing. The rest of /proc stays, for the sanitizers.
bool HideFdLinks() {
  std::string fds = "/proc/" + std::to_string(getpid()) + "/fd";
  // Making every mount private after unsharing keeps the tmpfs mount out of the test's own mount
  // table.
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", fds.c_str(), "tmpfs", 0, "size=4k") == 0;
}

// Copies `path` into a fresh folder that everyone may enter, as a file that everyone may run,
// and points `path` at the copy (the build tree may lie below a folder that only its owner can
// enter). The folder and the copy go away with the returned value.
std::shared_ptr<const TempDir> ReachableCopy(std::string& path) {
  auto dir = std::make_shared<const TempDir>();
  const auto copy = *dir / std::filesystem::path(path).filename().string();
  std::filesystem::copy_file(path, copy);
  if (chmod(dir->path().c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot make " + copy.string() + " reachable for every user");
  }
  path = copy.string();
  return dir;
}

}  // namespace

Started Start(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // O_CLOEXEC keeps the unused pipe ends from reaching the program; the copies dup2 makes on 0, 1
  // and 2 lack the flag, so those stay open across exec.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_s;
  argv_s.push_back(options.argv0 ? *options.argv0 : program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string path = program;
  std::shared_ptr<const TempDir> copy;
  if (options.user) copy = ReachableCopy(path);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the child restores the default before
    // running the program.
    signal(SIGPIPE, SIG_DFL);
    if (options.close_stdin) {
      close(0);
    } else if (options.stdin_text) {
      dup2(in_pipe[0], 0);
    } else {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Exit codes 126 when changing folder fails, 125 for failed setup and 127 for a failed exec
    // tell the test which step stopped the child.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (options.hide_fd_links && !HideFdLinks()) _exit(125);
    if (options.user) {
      gid_t gid = static_cast<gid_t>(*options.user);
      // Groups are set first because setgroups and setgid need the privileges that setuid gives
      // up.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*options.user) != 0) _exit(125);
    }
    execv(path.c_str(), argv.data());
    // Said on the program's standard error, so that a test shows why it did not run.
    const std::string why = "cannot run " + path + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = write(2, why.data(), why.size());
    (void)ignored;
    _exit(127);
  }
  // The parent drops the child's ends so that its reads see end of file once the child's side is
  // closed.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  Started started;
  started.pid = pid;
  started.copy = std::move(copy);
  started.out = out_pipe[0];
  started.err = err_pipe[0];
  if (options.stdin_text) {
    started.in = in_pipe[1];
    started.input = *options.stdin_text;
    // Non-blocking, so a write in Wait never stalls on a full pipe; it writes what fits and
    // resumes at the next POLLOUT.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  } else {
    close(in_pipe[1]);
  }
  return started;
}

RunResult Wait(Started& started) {
  // Feed standard input and drain both outputs in one poll loop, so no side can block another.
  RunResult result;
  const std::string& input = started.input;
  size_t in_off = 0;
  bool in_open = started.in >= 0;
  bool out_open = true, err_open = true;
  char buf[65536];
  // The loop ends once both outputs are closed; any input still unwritten is then dropped and its
  // pipe closed below.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      fds[n] = {started.out, POLLIN, 0};
      out_i = n++;
    }
    if (err_open) {
      fds[n] = {started.err, POLLIN, 0};
      err_i = n++;
    }
    if (in_open) {
      fds[n] = {started.in, POLLOUT, 0};
      in_i = n++;
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int idx, int fd, std::string& sink, bool& open_flag) {
      // revents also reports POLLHUP and POLLERR; the read then returns 0 or fails, which marks
      // that side closed.
      if (idx < 0 || fds[idx].revents == 0) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0)
        sink.append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        open_flag = false;
    };
    drain(out_i, started.out, result.out, out_open);
    drain(err_i, started.err, result.err, err_open);
    if (in_i >= 0 && fds[in_i].revents != 0) {
      if (in_off < input.size()) {
        ssize_t w = write(started.in, input.data() + in_off, input.size() - in_off);
        // EAGAIN and EINTR retry at the next poll; any other error, such as EPIPE when the program
        // stops reading, gives up the rest of the input.
        if (w > 0)
          in_off += static_cast<size_t>(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
          in_off = input.size();
      }
      // Closing after the last byte, or at the first POLLOUT for empty input, lets the program see
      // end of file.
      if (in_off >= input.size()) {
        close(started.in);
        in_open = false;
      }
    }
  }
  if (in_open) close(started.in);
  close(started.out);
  close(started.err);
  started.in = started.out = started.err = -1;
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // For example, a program killed by signal 9 gives status 137.
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  Started started = Start(program, args, options);
  return Wait(started);
}

std::string AsUnprivileged(const std::function<std::string()>& body) {
  // A test that is not root already lacks those rights, so body runs here directly.
  if (geteuid() != 0) return body();
  int pipefd[2];
  if (pipe(pipefd) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(pipefd[0]);
    std::string result = "cannot drop privileges";
    // body runs in the forked copy, so only its returned text reaches the test; other changes it
    // makes in memory are lost.
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) {
      result = body();
    }
    ssize_t ignored = write(pipefd[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return out;
}

bool CanHideFdLinks() {
  pid_t pid = fork();
  if (pid < 0) return false;
  // The attempt runs in a child so the test's own mount table stays unchanged; success also needs
  // /proc/self/fd/0 to be gone afterwards.
  if (pid == 0) _exit(HideFdLinks() && access("/proc/self/fd/0", F_OK) != 0 ? 0 : 1);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file gives an empty string; only a read error gives nullopt.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed ASSERT returns from WriteFile only; the calling test goes on, marked failed.
  ASSERT_TRUE(out) << "cannot write " << path;
  out << content;
}

}  // namespace testsupport
