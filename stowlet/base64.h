// Base64 with the standard alphabet and "=" padding, no line breaks, for streaming use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stowlet {

// Output length for `n` input bytes.
constexpr size_t Base64Length(size_t n) {
  return (n + 2) / 3 * 4;
}

// The ways of encoding whole groups: plain C++, and vector code for x86 CPUs with SSSE3 or AVX2.
enum class Base64Kernel { kScalar, kSsse3, kAvx2 };

// Whether this CPU can run `kernel`.
bool Base64KernelSupported(Base64Kernel kernel);

// The fastest kernel this CPU supports, chosen once.
Base64Kernel Base64BestKernel();

// Encodes `n` bytes, a multiple of 3, from `in` into `out` (n / 3 * 4 bytes, no padding needed)
// with `kernel`, which this CPU must support. Every kernel writes the same text.
void Base64EncodeGroupsWith(Base64Kernel kernel, const unsigned char* in, size_t n, char* out);

// Base64EncodeGroupsWith the best kernel.
void Base64EncodeGroups(const unsigned char* in, size_t n, char* out);

// Encodes the last 0 to 2 bytes of a stream with padding; returns the bytes written (0 or 4).
size_t Base64EncodeTail(const unsigned char* in, size_t n, char* out);

// Whole-text convenience: the base64 form of `data`.
std::string Base64Encode(std::string_view data);

}  // namespace stowlet
