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

// Encodes `n` bytes, a multiple of 3, from `in` into `out` (n / 3 * 4 bytes, no padding needed).
void Base64EncodeGroups(const unsigned char* in, size_t n, char* out);

// Encodes the last 0 to 2 bytes of a stream with padding; returns the bytes written (0 or 4).
size_t Base64EncodeTail(const unsigned char* in, size_t n, char* out);

// Whole-text convenience: the base64 form of `data`.
std::string Base64Encode(std::string_view data);

}  // namespace stowlet
