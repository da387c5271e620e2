#include "tests/support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

std::optional<std::string> SmallDisk::Mount(const std::filesystem::path& where, size_t kib) {
  std::error_code ec;
  std::filesystem::create_directories(where, ec);
  where_ = where;
  options_ = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
    return std::strerror(errno);
  }
  mounted_ = true;
  return std::nullopt;
}

std::optional<std::string> SmallDisk::MakeReadOnly() {
  if (!mounted_) return "not mounted";
  if (mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) != 0) {
    return std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace testsupport
