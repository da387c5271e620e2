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

// Opens the file at `path` (through a symbolic link) for reading, without blocking and without
// opening anything that is not a regular file: a folder gives "read <path>: is a directory", a
// device, FIFO or socket "read <path>: not a regular file", any other failure the system's
// reason for "open". On success `*fd` holds the open descriptor, which the caller closes.
std::optional<std::string> OpenRegularFile(const std::string& path, int* fd);

// One entry of a listed folder; `is_dir` comes from the entry itself, so a symbolic link to a
// folder is not a folder.
struct DirEntry {
  std::string name;
  bool is_dir = false;
};

// The entries of the folder `path` ("." and ".." left out) in ascending byte order of their
// names, into `entries`. Returns the error text on failure.
std::optional<std::string> ListDir(const std::string& path, std::vector<DirEntry>* entries);

}  // namespace stowlet
