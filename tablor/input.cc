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
  // files that report no size (pipes, devices) or that grow meanwhile double the block.
  // The block never grows past max_bytes + 1: filling that last byte proves the file too long.
  const size_t most = max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
  const std::string too_long = "read " + path + ": longer than " + std::to_string(max_bytes) +
                               " bytes, the most a description may hold";
  struct stat info {};
  size_t capacity = std::min<size_t>(1 << 16, most);
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<size_t>(info.st_size) > max_bytes) {
      close(fd);
      result.error = too_long;
      return result;
    }
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  Block block = NewBlock(capacity);
  size_t used = 0;
  int failure = block ? 0 : errno;
  while (failure == 0) {
    if (used == capacity) {
      if (capacity == most) {
        close(fd);
        result.error = too_long;
        return result;
      }
      const size_t grown = capacity > most / 2 ? most : capacity * 2;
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
  if (failure != 0) {
    result.error = toolbox::SysError("read", path, failure);
    return result;
  }
  result.storage = std::move(block);
  result.data = std::string_view(result.storage.get(), used);
  return result;
}

}  // namespace tablor
