#include "dev/version/version_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "dev/version/number.h"
#include "toolbox/toolbox.h"

namespace versiontool {

ParsedVersion ParseVersion(std::string_view content) {
  ParsedVersion result;
  int64_t* targets[] = {&result.number.major, &result.number.minor, &result.number.maint};
  std::string_view rest = content;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      size_t dot = rest.find('.');
      if (dot == std::string_view::npos) {
        std::string count = std::to_string(i) + (i == 1 ? " field" : " fields");
        result.error = appv3::Error{"VERSION holds " + count + ", needs 3 numbers joined by \".\""};
        return result;
      }
      rest.remove_prefix(dot + 1);
    }
    std::string_view field = rest.substr(0, rest.find('.'));
    if (i == 2) {
      size_t keep = field.find_last_not_of('\n');
      field = field.substr(0, keep == std::string_view::npos ? 0 : keep + 1);
    }
    ParsedInt parsed = ParseInt(field);
    if (parsed.error) {
      result.error = parsed.error;
      return result;
    }
    *targets[i] = parsed.value;
  }
  return result;
}

BumpResult Bump(VersionNumber n, int64_t mode) {
  const VersionNumber before = n;
  auto raise = [](int64_t& value) {
    if (value == std::numeric_limits<int64_t>::max()) return false;
    ++value;
    return true;
  };
  bool ok = true;
  switch (mode) {
    case 1:
      n.major = 0;
      n.minor = 0;
      ok = raise(n.maint);
      break;
    case 2:
      n = {1, 0, 0};
      break;
    case 3:
      ok = raise(n.major);
      break;
    case 4:
      ok = raise(n.minor);
      break;
    case 5:
      ok = raise(n.maint);
      break;
    default:
      break;
  }
  // The error quotes the number as read, not the half-bumped one.
  if (!ok) {
    return {before, appv3::Error{"version number too large to raise: " + FormatVersion(before)}};
  }
  return {n, std::nullopt};
}

std::string FormatVersion(const VersionNumber& n) {
  return appv3::Sprintf("%d.%d.%d", n.major, n.minor, n.maint);
}

FileContent ReadWholeFile(const std::string& path) {
  FileContent result;
  // Non-blocking, so that a named pipe without a writer is refused below instead of waited for.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.error = appv3::Error{toolbox::SysError("open", path, errno)};
    return result;
  }
  // A device or pipe could feed bytes without end; only a regular file (or a directory, whose
  // read fails with the system's own reason) is read.
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    close(fd);
    result.error = appv3::Error{"read " + path + ": not a regular file"};
    return result;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = appv3::Error{toolbox::SysError("read", path, errno)};
      result.content.clear();
      break;
    }
    if (n == 0) break;
    result.content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return result;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

std::optional<appv3::Error> FileLock::Acquire(const std::string& path) {
  const auto wait = std::chrono::seconds(kWaitSeconds);
  auto deadline = std::chrono::steady_clock::now() + wait;
  struct stat last {};
  for (;;) {
    if (fd_ >= 0) close(fd_);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return appv3::Error{toolbox::SysError("open", path, errno)};
    // Only a regular file is ever written; anything else is refused when read.
    struct stat held, now;
    if (fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) return std::nullopt;
    // Polled, not waited for, so that a holder that never lets go (a user's own flock on the
    // file) ends the run with an error instead of hanging it. Each bump another run finishes
    // changes the file, which shows the queue moving: the wait then starts over.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return std::nullopt;
      auto time = std::chrono::steady_clock::now();
      if (stat(path.c_str(), &now) == 0 &&
          (now.st_ino != last.st_ino || now.st_dev != last.st_dev ||
           now.st_ctim.tv_sec != last.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != last.st_ctim.tv_nsec)) {
        last = now;
        deadline = time + wait;
      }
      if (time >= deadline) return appv3::Error{path + " is locked by another process"};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The run before may have renamed a new file over the one locked here.
    if (stat(path.c_str(), &now) != 0) return std::nullopt;
    if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) return std::nullopt;
  }
}

}  // namespace versiontool
