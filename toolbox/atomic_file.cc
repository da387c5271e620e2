/*
 * Writes new content to a hidden temporary file beside the target, gathering small writes in a 1
 * MiB buffer, and Commit flushes, syncs and renames it over the target so readers see either the
 * old file or the whole new one. Open must succeed first. Fail and the destructor both go through
 * Discard, which closes and unlinks the temporary file, so a failed write leaves the target as it
 * was. A symbolic link target is resolved in Open and again in Commit, so the file it points to is
 * replaced and the link kept.
 */
#include "toolbox/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string DirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so it is set to 0 and put straight back.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A symbolic link target is replaced where it points, so the link itself survives.
std::string ResolveLink(const std::string& target) {
  struct stat st;
  // A dangling link fails realpath and falls back to the link's own path.
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) == nullptr) return target;
  return resolved;
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

std::optional<std::string> AtomicFile::Fail(const std::string& op, const std::string& path,
                                            int err) {
  Discard();
  return SysError(op, path, err);
}

std::optional<std::string> AtomicFile::Open() {
  Discard();
  std::string real = ResolveLink(target_);
  // For /d/out the template is /d/.out.tmp-XXXXXX; mkostemp fills in the X's in place, so tmpl
  // then holds the real name.
  std::string tmpl = DirName(real) + "/." + BaseName(real) + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail("open", target_, errno);
  fd_ = fd;
  temp_ = tmpl;
  buffer_.reserve(kBufferSize);
  return std::nullopt;
}

std::optional<std::string> AtomicFile::Flush() {
  size_t off = 0;
  while (off < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + off, buffer_.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", target_, errno);
    }
    off += static_cast<size_t>(n);
  }
  buffer_.clear();
  return std::nullopt;
}

std::optional<std::string> AtomicFile::Write(std::string_view data) {
  if (fd_ < 0) return SysError("write", target_, EBADF);
  // A buffer holding 1 MiB less 10 bytes takes 10 more; 11 more flush it first.
  if (buffer_.size() + data.size() <= kBufferSize) {
    buffer_.append(data);
    return std::nullopt;
  }
  if (auto err = Flush()) return err;
  if (data.size() < kBufferSize) {
    buffer_.append(data);
    return std::nullopt;
  }
  // Large blocks go straight to the file without another copy.
  while (!data.empty()) {
    ssize_t n = write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", target_, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> AtomicFile::Commit() {
  if (fd_ < 0) return SysError("write", target_, EBADF);
  if (auto err = Flush()) return err;
  std::string real = ResolveLink(target_);
  struct stat st;
  // An existing target's bits, set-user-ID included, carry over; a new file under umask 022 gets
  // 0755.
  mode_t mode = stat(real.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0755 & ~CurrentUmask());
  if (fchmod(fd_, mode) != 0) return Fail("chmod", target_, errno);
  if (fsync(fd_) != 0) return Fail("sync", target_, errno);
  int fd = fd_;
  // Cleared before closing, so Fail's Discard never closes this descriptor a second time.
  fd_ = -1;
  if (close(fd) != 0) return Fail("close", target_, errno);
  // The temporary file sits in the same folder, so rename replaces the target in one step.
  if (rename(temp_.c_str(), real.c_str()) != 0) return Fail("rename", target_, errno);
  temp_.clear();
  // Make the rename itself durable; a failure here no longer endangers either version.
  int dir = open(DirName(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> WriteFileAtomic(const std::string& target, std::string_view content) {
  AtomicFile file(target);
  if (auto err = file.Open()) return err;
  if (auto err = file.Write(content)) return err;
  return file.Commit();
}

}  // namespace toolbox
