// Turns a fuzz input into an argument list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// Splits `data` at NUL bytes, as in a process's argument block, after the given leading items.
inline std::vector<std::string> SplitArguments(const uint8_t* data, size_t size,
                                               std::vector<std::string> args = {}) {
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  return args;
}

}  // namespace fuzzing
