#include "stowlet/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace stowlet {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value mapped to its two output characters, so each 3-byte group needs two
// lookups and two 2-byte stores.
struct PairTable {
  std::array<char, 4096 * 2> chars{};
  constexpr PairTable() {
    for (int v = 0; v < 4096; ++v) {
      chars[2 * v] = kAlphabet[v >> 6];
      chars[2 * v + 1] = kAlphabet[v & 63];
    }
  }
};

constexpr PairTable kPairs;

inline void PutGroup(uint32_t v, char* out) {
  std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

}  // namespace

void Base64EncodeGroups(const unsigned char* in, size_t n, char* out) {
  size_t i = 0;
  // Four groups (12 input bytes) per round; the compiler keeps this free of branches.
  for (; i + 12 <= n; i += 12, out += 16) {
    for (int g = 0; g < 4; ++g) {
      const unsigned char* p = in + i + 3 * g;
      PutGroup(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], out + 4 * g);
    }
  }
  for (; i < n; i += 3, out += 4) {
    PutGroup(uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2], out);
  }
}

size_t Base64EncodeTail(const unsigned char* in, size_t n, char* out) {
  if (n == 0) return 0;
  uint32_t v = uint32_t{in[0]} << 16 | (n > 1 ? uint32_t{in[1]} << 8 : 0);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
  return 4;
}

std::string Base64Encode(std::string_view data) {
  std::string out(Base64Length(data.size()), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  size_t whole = data.size() - data.size() % 3;
  Base64EncodeGroups(in, whole, out.data());
  Base64EncodeTail(in + whole, data.size() - whole, out.data() + whole / 3 * 4);
  return out;
}

}  // namespace stowlet
