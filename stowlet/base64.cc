#include "stowlet/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STOWLET_BASE64_X86 1
#endif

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

// The table-driven encoder: the reference for the vector ones, and their tail.
void EncodeScalar(const unsigned char* in, size_t n, char* out) {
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

#ifdef STOWLET_BASE64_X86

// The vector kernels work on 12 input bytes per 128-bit lane, written as 16 characters; the
// bit shuffling and the alphabet lookup are the known multiply-and-shuffle method, written by
// hand because no system library offers a base64 encoder of this speed.

// Spreads each 3-byte group of a lane (loaded in its low 12 bytes) over 4 bytes as b, a, c, b.
#define STOWLET_SPREAD 10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1
// Indexed by a 6-bit value's class (see below), in ascending byte order: what to add to the
// value to get its character.
#define STOWLET_OFFSETS                                                                     \
  'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, \
      '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0

__attribute__((target("ssse3"))) inline __m128i Encode16(__m128i in) {
  __m128i v = _mm_shuffle_epi8(in, _mm_set_epi8(STOWLET_SPREAD));
  // Four 6-bit values per 32-bit group, each moved into a byte of its own.
  __m128i hi =
      _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  __m128i lo =
      _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  __m128i idx = _mm_or_si128(hi, lo);
  // Class: 13 for 0..25 ('A'..'Z'), 0 for 26..51 ('a'..'z'), 1..10 for 52..61 ('0'..'9'),
  // 11 for 62 ('+') and 12 for 63 ('/').
  __m128i cls = _mm_subs_epu8(idx, _mm_set1_epi8(51));
  cls = _mm_or_si128(cls, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), idx), _mm_set1_epi8(13)));
  return _mm_add_epi8(idx, _mm_shuffle_epi8(_mm_setr_epi8(STOWLET_OFFSETS), cls));
}

__attribute__((target("avx2"))) inline __m256i Encode32(__m256i in) {
  __m256i v = _mm256_shuffle_epi8(in, _mm256_set_epi8(STOWLET_SPREAD, STOWLET_SPREAD));
  __m256i hi = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                  _mm256_set1_epi32(0x04000040));
  __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                  _mm256_set1_epi32(0x01000010));
  __m256i idx = _mm256_or_si256(hi, lo);
  __m256i cls = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
  cls = _mm256_or_si256(
      cls, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), idx), _mm256_set1_epi8(13)));
  __m256i offsets = _mm256_setr_epi8(STOWLET_OFFSETS, STOWLET_OFFSETS);
  return _mm256_add_epi8(idx, _mm256_shuffle_epi8(offsets, cls));
}

#undef STOWLET_SPREAD
#undef STOWLET_OFFSETS

__attribute__((target("ssse3"))) void EncodeSsse3(const unsigned char* in, size_t n, char* out) {
  size_t i = 0;
  // Each load reads 16 bytes and uses 12, so the last 4 must lie within the input.
  for (; i + 16 <= n; i += 12, out += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Encode16(v));
  }
  EncodeScalar(in + i, n - i, out);
}

__attribute__((target("avx2"))) void EncodeAvx2(const unsigned char* in, size_t n, char* out) {
  size_t i = 0;
  // Two lanes of 12 bytes each, loaded from i and i + 12; the second load reads to i + 28.
  for (; i + 28 <= n; i += 24, out += 32) {
    __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + i + 12),
                                    reinterpret_cast<const __m128i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Encode32(v));
  }
  EncodeSsse3(in + i, n - i, out);
}

#endif  // STOWLET_BASE64_X86

}  // namespace

bool Base64KernelSupported(Base64Kernel kernel) {
  switch (kernel) {
    case Base64Kernel::kScalar:
      return true;
#ifdef STOWLET_BASE64_X86
    case Base64Kernel::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case Base64Kernel::kAvx2:
      return __builtin_cpu_supports("avx2");
#else
    default:
      return false;
#endif
  }
  return false;
}

Base64Kernel Base64BestKernel() {
  static const Base64Kernel best = [] {
    for (auto k : {Base64Kernel::kAvx2, Base64Kernel::kSsse3}) {
      if (Base64KernelSupported(k)) return k;
    }
    return Base64Kernel::kScalar;
  }();
  return best;
}

void Base64EncodeGroupsWith(Base64Kernel kernel, const unsigned char* in, size_t n, char* out) {
  switch (kernel) {
#ifdef STOWLET_BASE64_X86
    case Base64Kernel::kAvx2:
      return EncodeAvx2(in, n, out);
    case Base64Kernel::kSsse3:
      return EncodeSsse3(in, n, out);
#endif
    default:
      return EncodeScalar(in, n, out);
  }
}

void Base64EncodeGroups(const unsigned char* in, size_t n, char* out) {
  Base64EncodeGroupsWith(Base64BestKernel(), in, n, out);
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
