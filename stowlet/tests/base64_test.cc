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

}  // namespace
