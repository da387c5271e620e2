// File-system access that works for paths of any length.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stowlet {

// Opens `path` like open(2). A path too long for the kernel is opened piece by piece relative
// to the folder reached so far, so deep trees stay reachable. Returns -1 with errno set on
// failure.
int OpenPath(const std::string& path, int flags);

// An open file descriptor, closed when this goes; -1 when there is none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// What a caller already knows of a path before opening it.
enum class Known {
  kNothing,      // anything may be there: it is looked at before it is opened
  kRegularFile,  // a listing or an earlier open found a regular file: it is opened at once
};

// Opens the file at `path` (through a symbolic link) for reading, without blocking and without
// opening anything that is not a regular file: a folder gives "read <path>: is a directory", a
// device, FIFO or socket "read <path>: not a regular file", any other failure the system's
// reason for "open". Whatever `known` says, the kind is checked on the open descriptor, so a
// path replaced since is still refused. On success `*fd` holds the open descriptor.
std::optional<std::string> OpenRegularFile(const std::string& path, Known known, Fd* fd);

// One entry of a listed folder; `is_dir` and `is_regular` come from the entry itself, so a
// symbolic link is neither a folder nor a regular file.
struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool is_regular = false;
};

// The entries of the folder `path` ("." and ".." left out) in ascending byte order of their
// names, into `entries`. Returns the error text on failure.
std::optional<std::string> ListDir(const std::string& path, std::vector<DirEntry>* entries);

}  // namespace stowlet
