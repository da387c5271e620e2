#include "tablor/input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolbox/toolbox.h"

namespace tablor {

namespace {

using Block = std::unique_ptr<char, Unmap>;

// A block of `length` bytes whose pages are made present at once: far cheaper than taking a page
// fault for each of them while the file is copied in. Empty (with errno set) when memory is short.
Block NewBlock(size_t length) {
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return Block(nullptr, Unmap{});
  return Block(static_cast<char*>(p), Unmap{length});
}

}  // namespace

void Unmap::operator()(char* block) const {
  munmap(block, length);
}

FileContent ReadWholeFile(const std::string& path, size_t max_bytes) {
  FileContent result;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = toolbox::SysError("open", path, errno);
    return result;
  }
  // Room for the size the file has now plus one byte, so that the end shows without growing;
  // files that report no size (pipes, devices) or that grow meanwhile double the block. The
  // block never grows past max_bytes: a file that fills it is probed for one more byte.
  const std::string too_long = "read " + path + ": longer than " + std::to_string(max_bytes) +
                               " bytes, the most a description may hold";
  struct stat info {};
  size_t capacity = std::max<size_t>(1, std::min<size_t>(1 << 16, max_bytes));
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<size_t>(info.st_size) > max_bytes) {
      close(fd);
      result.error = too_long;
      return result;
    }
    capacity = std::max<size_t>(1, std::min(static_cast<size_t>(info.st_size) + 1, max_bytes));
  }
  Block block = NewBlock(capacity);
  size_t used = 0;
  int failure = block ? 0 : errno;
  while (failure == 0) {
    if (used == capacity) {
      if (capacity >= max_bytes) {
        char probe;
        const ssize_t n = read(fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          failure = errno;
          break;
        }
        if (n == 0) break;
        close(fd);
        result.error = too_long;
        return result;
      }
      const size_t grown = capacity > max_bytes / 2 ? max_bytes : capacity * 2;
      Block bigger = NewBlock(grown);
      if (!bigger) {
        failure = errno != 0 ? errno : ENOMEM;
        break;
      }
      std::memcpy(bigger.get(), block.get(), used);
      block = std::move(bigger);
      capacity = grown;
    }
    ssize_t n = read(fd, block.get() + used, capacity - used);
    if (n < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  if (failure == 0 && used > max_bytes) {
    result.error = too_long;
    return result;
  }
  if (failure != 0) {
    result.error = toolbox::SysError("read", path, failure);
    return result;
  }
  result.storage = std::move(block);
  result.data = std::string_view(result.storage.get(), used);
  return result;
}

}  // namespace tablor
