#include "stowlet/go_literal.h"

#include <cstdint>

namespace stowlet {

namespace {

// Length of the well-formed UTF-8 sequence of more than one byte at the start of `s`, or 0 when
// the bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
size_t MultiByteLength(std::string_view s) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
  uint8_t b = at(0);
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (s.size() < 2) return 0;
    uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
    uint8_t hi = b == 0xED ? 0x9F : 0xBF;
    if (at(1) < lo || at(1) > hi) return 0;
    return cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (s.size() < 2) return 0;
    uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
    uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
    if (at(1) < lo || at(1) > hi) return 0;
    return cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

void AppendHexEscape(std::string& out, uint8_t b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

}  // namespace

std::string GoStringLiteral(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (b < 0x20 || b == 0x7F)
            AppendHexEscape(out, b);
          else
            out.push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    size_t len = MultiByteLength(bytes.substr(i));
    if (len == 0) {
      AppendHexEscape(out, b);
      ++i;
    } else if (bytes.substr(i, len) == "\xEF\xBB\xBF") {
      out += "\\uFEFF";
      i += len;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace stowlet
