// The tablor flag parser and usage screen on arbitrary argument lists.
// fuzz-links: tablorlib
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tablor/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes, as in a process's argument block.
  std::vector<std::string> args;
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

  tablor::FlagResult result = tablor::ParseFlags(args);
  if ((result.outcome == tablor::FlagOutcome::kError) == result.error.empty()) std::abort();
  if (tablor::Usage(args[0]).empty()) std::abort();
  return 0;
}
