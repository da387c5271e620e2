#include "stowlet/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "toolbox/toolbox.h"

namespace stowlet {

namespace {

// Closes `fd` unless it stands for the working folder, keeping errno as it was.
void CloseKeepErrno(int fd) {
  if (fd == AT_FDCWD) return;
  int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int OpenPath(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return open(path.c_str(), flags | O_CLOEXEC, 0);
  int dirfd = AT_FDCWD;
  size_t pos = 0;
  if (path[0] == '/') {
    dirfd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return -1;
    pos = 1;
  }
  // Step through leading pieces that end at a "/" and fit the kernel's limit.
  while (path.size() - pos >= PATH_MAX) {
    size_t cut = path.rfind('/', pos + PATH_MAX - 2);
    if (cut == std::string::npos || cut < pos) {
      CloseKeepErrno(dirfd);
      errno = ENAMETOOLONG;
      return -1;
    }
    if (cut == pos) {
      ++pos;
      continue;
    }
    std::string piece = path.substr(pos, cut - pos);
    int next = openat(dirfd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    CloseKeepErrno(dirfd);
    if (next < 0) return -1;
    dirfd = next;
    pos = cut + 1;
  }
  int fd = openat(dirfd, path.c_str() + pos, flags | O_CLOEXEC, 0);
  CloseKeepErrno(dirfd);
  return fd;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The error for a path whose kind, read from `st`, is not a regular file; nullopt when it is one.
std::optional<std::string> NotRegular(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return toolbox::SysError("read", path, EISDIR);
  return "read " + path + ": not a regular file";
}

}  // namespace

std::optional<std::string> OpenRegularFile(const std::string& path, Known known, Fd* fd) {
  struct stat st;
  if (known == Known::kNothing) {
    // Looked at through O_PATH first: that opens neither a device nor a FIFO, and works on a
    // socket, which a plain open refuses with a misleading "no such device or address".
    Fd probe(OpenPath(path, O_PATH));
    if (!probe.is_open()) return toolbox::SysError("open", path, errno);
    if (fstat(probe.get(), &st) != 0) return toolbox::SysError("stat", path, errno);
    if (auto err = NotRegular(path, st)) return err;
  }
  // The path may have been replaced since it was looked at or listed; the open is non-blocking
  // and the kind is checked again on the descriptor that is read.
  Fd opened(OpenPath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (!opened.is_open()) return toolbox::SysError("open", path, errno);
  if (fstat(opened.get(), &st) != 0) return toolbox::SysError("stat", path, errno);
  if (auto err = NotRegular(path, st)) return err;
  *fd = std::move(opened);
  return std::nullopt;
}

std::optional<std::string> ListDir(const std::string& path, std::vector<DirEntry>* entries) {
  entries->clear();
  int fd = OpenPath(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return toolbox::SysError("open", path, errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    close(fd);
    return toolbox::SysError("open", path, err);
  }
  std::optional<std::string> error;
  while (true) {
    errno = 0;
    dirent* ent = readdir(dir);
    if (ent == nullptr) {
      if (errno != 0) error = toolbox::SysError("readdir", path, errno);
      break;
    }
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_dir = ent->d_type == DT_DIR;
    bool is_regular = ent->d_type == DT_REG;
    if (ent->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        error = toolbox::SysError("lstat", path + "/" + name, errno);
        break;
      }
      is_dir = S_ISDIR(st.st_mode);
      is_regular = S_ISREG(st.st_mode);
    }
    entries->push_back(DirEntry{name, is_dir, is_regular});
  }
  closedir(dir);
  if (error) {
    entries->clear();
    return error;
  }
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return std::nullopt;
}

}  // namespace stowlet
