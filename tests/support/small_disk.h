// Small file systems for fault tests: a real full disk, a real read-only folder, or a disk
// without the features of a memory file system (ext2: no fallocate, inode flags).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Mounts a tmpfs, or an ext2 image through a loop device, of a given size and unmounts it on
// destruction. Mounting needs privileges (and loop devices), so callers skip their test when
// Mount or MountExt2 reports a reason.
class SmallDisk {
 public:
  SmallDisk() = default;
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Mounts `kib` KiB at `where`, creating the folder; nullopt on success, else the reason.
  std::optional<std::string> Mount(const std::filesystem::path& where, size_t kib);
  // Makes an ext2 image of `kib` KiB with mkfs.ext2 and mounts it at `where` through a free loop
  // device, which is let go when the file system is unmounted; nullopt on success, else the reason.
  std::optional<std::string> MountExt2(const std::filesystem::path& where, size_t kib);
  // Remounts the file system read-only; nullopt on success, else the reason.
  std::optional<std::string> MakeReadOnly();

 private:
  std::filesystem::path where_;
  std::string options_;
  bool mounted_ = false;
};

}  // namespace testsupport
