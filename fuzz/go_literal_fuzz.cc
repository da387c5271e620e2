// Property: the Go string literal made for any byte string is valid (only printable, valid UTF-8
// stands unescaped) and denotes exactly those bytes.
// fuzz-links: stowletlib
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stowlet/go_literal.h"
#include "stowlet/tests/go_literal_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string literal = stowlet::GoStringLiteral(input);
  auto decoded = stowlet_test::DecodeGoStringLiteral(literal);
  if (!decoded || *decoded != input) std::abort();
  return 0;
}
