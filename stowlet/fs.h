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
