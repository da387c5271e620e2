// A small memory file system for fault tests: a real full disk or a real read-only folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Mounts a tmpfs of a given size and unmounts it on destruction. Mounting needs privileges,
// so callers skip their test when Mount reports a reason.
class SmallDisk {
 public:
  SmallDisk() = default;
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Mounts `kib` KiB at `where`, creating the folder; nullopt on success, else the reason.
  std::optional<std::string> Mount(const std::filesystem::path& where, size_t kib);
  // Remounts the file system read-only; nullopt on success, else the reason.
  std::optional<std::string> MakeReadOnly();

 private:
  std::filesystem::path where_;
  std::string options_;
  bool mounted_ = false;
};

}  // namespace testsupport
