/*
 * Mounts a size-limited tmpfs, or an ext2 image on a free loop device, at a folder for tests, and
 * lazily unmounts it when the object goes. Mount and MountExt2 record the folder in where_ and set
 * mounted_ only on success. MakeReadOnly and the destructor act only after that, and MakeReadOnly
 * reuses options_ as the last mount left it.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/run.h"

namespace testsupport {

SmallDisk::~SmallDisk() {
  // MNT_DETACH detaches even while a test still has files open there; the result is ignored.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

std::optional<std::string> SmallDisk::Mount(const std::filesystem::path& where, size_t kib) {
  std::error_code ec;
  std::filesystem::create_directories(where, ec);
  where_ = where;
  // For kib 512 this is "size=512k"; it is kept for the remount in MakeReadOnly.
  options_ = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
    return std::strerror(errno);
  }
  mounted_ = true;
  return std::nullopt;
}

std::optional<std::string> SmallDisk::MountExt2(const std::filesystem::path& where, size_t kib) {
  std::error_code ec;
  std::filesystem::create_directories(where, ec);
  where_ = where;
  options_.clear();
  const std::string image = where.string() + ".img";
  const char* mkfs =
      access("/sbin/mkfs.ext2", X_OK) == 0 ? "/sbin/mkfs.ext2" : "/usr/sbin/mkfs.ext2";
  // No blocks kept for root, so that a full disk is full for the root who runs the tests too.
  RunResult made = Run(mkfs, {"-q", "-F", "-m", "0", image, std::to_string(kib) + "k"});
  if (made.status != 0) return std::string(mkfs) + " failed: " + made.err;
  int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
  unlink(image.c_str());  // the loop device holds it open
  // Checked only after unlink, so the image name is gone either way.
  if (file < 0) return std::strerror(errno);
  std::optional<std::string> why;
  int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) why = "no /dev/loop-control: " + std::string(std::strerror(errno));
  // Another process can take the free device between asking for it and configuring it; only that
  // EBUSY case tries again, up to 10 times.
  for (int tries = 0; control >= 0 && tries < 10; ++tries) {
    int number = ioctl(control, LOOP_CTL_GET_FREE);
    std::string device = "/dev/loop" + std::to_string(number);
    int loop = number < 0 ? -1 : open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) {
      why = "no free loop device: " + std::string(std::strerror(errno));
      break;
    }
    loop_config config{};
    config.fd = static_cast<unsigned>(file);
    // Autoclear frees the device when its last user goes: after the close below, that is the
    // mount, or nothing if mounting failed.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
      int err = errno;
      why = "cannot set up " + device + ": " + std::strerror(err);
      close(loop);
      if (err == EBUSY) continue;  // taken by someone else meanwhile
      break;
    }
    // Drops an EBUSY reason left by an earlier try.
    why.reset();
    if (mount(device.c_str(), where_.c_str(), "ext2", 0, nullptr) != 0)
      why = "cannot mount " + device + ": " + std::strerror(errno);
    close(loop);
    break;
  }
  if (control >= 0) close(control);
  close(file);
  mounted_ = !why;
  return why;
}

std::optional<std::string> SmallDisk::MakeReadOnly() {
  if (!mounted_) return "not mounted";
  if (mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) != 0) {
    return std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace testsupport
