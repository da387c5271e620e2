#include "stowlet/base64.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// A plain bit-by-bit encoder to compare the table-driven one against.
std::string SlowBase64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t bits = 0, acc = 0;
  for (unsigned char c : in) {
    acc = acc << 8 | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(abc[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(abc[(acc << (6 - bits)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

TEST(Base64, KnownVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {std::string(3, '\0'), "AAAA"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(stowlet::Base64Encode(in), want) << in;
}

TEST(Base64, MatchesBitByBitEncoder) {
  std::mt19937 rng(1);
  for (size_t n = 0; n < 80; ++n) {
    std::string in(n, '\0');
    for (auto& c : in) c = static_cast<char>(rng());
    EXPECT_EQ(stowlet::Base64Encode(in), SlowBase64(in)) << n;
  }
}

// `n` random bytes from `rng`.
std::string RandomBytes(size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The text of `in`'s whole groups as `kernel` writes it, between guard bytes that must stay.
std::string EncodeWith(stowlet::Base64Kernel kernel, const std::string& in) {
  size_t whole = in.size() - in.size() % 3;
  std::string out(whole / 3 * 4 + 2, '#');
  stowlet::Base64EncodeGroupsWith(kernel, reinterpret_cast<const unsigned char*>(in.data()), whole,
                                  out.data() + 1);
  return out;
}

// Every vector kernel that this CPU runs writes what the scalar one writes, on every length up to
// 4,096 (so every split between the vector loop and its tail), on a few megabytes, and on inputs
// that use every 6-bit value; the others are reported as skipped.
TEST(Base64, VectorKernelsMatchTheScalarOne) {
  using stowlet::Base64Kernel;
  std::mt19937 rng(7);
  std::vector<std::string> inputs;
  for (size_t n = 0; n <= 4096; ++n) inputs.push_back(RandomBytes(n, rng));
  inputs.push_back(RandomBytes((3 << 20) + 17, rng));
  std::string all;  // 0x00, 0x10, 0x83, ...: each 6-bit value in each of the four places
  for (int v = 0; v < 64; ++v) {
    uint32_t g = v << 18 | ((v + 1) & 63) << 12 | ((v + 2) & 63) << 6 | ((v + 3) & 63);
    all += {static_cast<char>(g >> 16), static_cast<char>(g >> 8), static_cast<char>(g)};
  }
  for (int i = 0; i < 8; ++i) inputs.push_back(all + all.substr(0, 3 * i));
  inputs.push_back(std::string(100, '\xff'));

  bool ran = false;
  for (auto kernel : {Base64Kernel::kSsse3, Base64Kernel::kAvx2}) {
    if (!stowlet::Base64KernelSupported(kernel)) continue;
    ran = true;
    for (const auto& in : inputs) {
      ASSERT_EQ(EncodeWith(kernel, in), EncodeWith(Base64Kernel::kScalar, in))
          << "kernel " << static_cast<int>(kernel) << ", " << in.size() << " bytes";
    }
  }
  // The encoder in use is the best one the CPU runs, and matches the bit-by-bit one.
  EXPECT_TRUE(stowlet::Base64KernelSupported(stowlet::Base64BestKernel()));
  EXPECT_EQ(stowlet::Base64Encode(inputs[4096]), SlowBase64(inputs[4096]));
  if (!ran) GTEST_SKIP() << "this CPU has neither SSSE3 nor AVX2";
}

}  // namespace
