// Reading the description file whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tablor {

// Releases a block of mapped memory.
struct Unmap {
  size_t length = 0;
  void operator()(char* block) const;
};

// The whole content of a file, or why it could not be had.
struct FileContent {
  std::string_view data;                 // the bytes read; they live in `storage`
  std::string error;                     // "open <path>: <reason>" or "read <path>: <reason>"
  std::unique_ptr<char, Unmap> storage;  // empty when nothing was read
};

// The most a description may hold: far beyond any real set of tables, yet small enough that a
// device or pipe that never ends (-i /dev/zero) is refused before it fills memory.
inline constexpr size_t kMaxInput = size_t{256} << 20;

// Reads the file at `path` (relative to the working directory) whole. Any kind of file that can
// be read works, pipes included; a file too large for memory gives a read error, not a crash.
// A file of more than `max_bytes` bytes is refused with "read <path>: ..." as soon as that shows,
// whether from its size or while reading.
FileContent ReadWholeFile(const std::string& path, size_t max_bytes = kMaxInput);

}  // namespace tablor
