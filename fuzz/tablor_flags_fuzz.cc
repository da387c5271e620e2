// The tablor flag parser and usage screen on arbitrary argument lists.
// fuzz-links: tablorlib
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_args.h"
#include "tablor/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = fuzzing::SplitArguments(data, size);

  tablor::FlagResult result = tablor::ParseFlags(args);
  if ((result.outcome == tablor::FlagOutcome::kError) == result.error.empty()) std::abort();
  if (tablor::Usage(args[0]).empty()) std::abort();
  return 0;
}
