// An independent reader of Go interpreted string literals, for checking generated ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stowlet_test {

// Appends the UTF-8 form of code point `cp`.
inline void AppendUtf8(std::string& out, uint32_t cp) {
  // Encodes in the shortest form for the value's range, so U+00E9 gives 0xC3 0xA9. The only caller
  // passes values up to 0x10FFFF.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code point of the UTF-8 sequence at the start of `s` and its length, or nullopt when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF).
inline std::optional<std::pair<uint32_t, size_t>> DecodeUtf8(std::string_view s) {
  // Reads s[0] with no size check, so `s` must not be empty; the caller passes a suffix that
  // starts before the end.
  uint8_t b = static_cast<uint8_t>(s[0]);
  size_t len;
  uint32_t cp;
  if (b < 0x80) return std::make_pair(uint32_t{b}, size_t{1});
  // The lead byte sets the length and the payload bits it contributes. Continuation bytes
  // (10xxxxxx) and bytes from 0xF8 up match no case and are refused.
  if ((b & 0xE0) == 0xC0)
    len = 2, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0)
    len = 3, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0)
    len = 4, cp = b & 0x07;
  else
    return std::nullopt;
  // A sequence cut off by the end of `s` is refused rather than read past.
  if (s.size() < len) return std::nullopt;
  for (size_t i = 1; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (c & 0x3F);
  }
  // kMin[len] is the smallest value that needs `len` bytes, so anything below it is an overlong
  // form. For example, C0 AF decodes to 0x2F and is refused.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::make_pair(cp, len);
}

// Value of one hex digit in either case, or -1 for any other character.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that the literal `lit` (quotes included) denotes, or nullopt when it is not a valid
// Go interpreted string literal. Stricter than Go in one way: control characters, DEL and the
// byte-order mark may only appear escaped.
inline std::optional<std::string> DecodeGoStringLiteral(std::string_view lit) {
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
  std::string_view s = lit.substr(1, lit.size() - 2);
  std::string out;
  size_t i = 0;
  // Reads `digits` hex digits from `start` in the literal's body. Returns nullopt if they run past
  // the end or one is not hex.
  auto hex = [&](size_t start, size_t digits) -> std::optional<uint32_t> {
    if (start + digits > s.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < digits; ++k) {
      int h = HexValue(s[start + k]);
      if (h < 0) return std::nullopt;
      v = v << 4 | static_cast<uint32_t>(h);
    }
    return v;
  };
  while (i < s.size()) {
    char c = s[i];
    // An unescaped quote inside the body would end a Go literal early.
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      auto cp = DecodeUtf8(s.substr(i));
      // A raw character must be whole, valid UTF-8 and not below 0x20, DEL or U+FEFF; a valid one
      // is copied byte for byte.
      if (!cp || cp->first < 0x20 || cp->first == 0x7F || cp->first == 0xFEFF) return std::nullopt;
      out.append(s.substr(i, cp->second));
      i += cp->second;
      continue;
    }
    // A backslash as the body's last character has nothing to escape.
    if (i + 1 >= s.size()) return std::nullopt;
    char e = s[i + 1];
    switch (e) {
      case 'a':
        out.push_back('\a');
        i += 2;
        continue;
      case 'b':
        out.push_back('\b');
        i += 2;
        continue;
      case 'f':
        out.push_back('\f');
        i += 2;
        continue;
      case 'n':
        out.push_back('\n');
        i += 2;
        continue;
      case 'r':
        out.push_back('\r');
        i += 2;
        continue;
      case 't':
        out.push_back('\t');
        i += 2;
        continue;
      case 'v':
        out.push_back('\v');
        i += 2;
        continue;
      case '\\':
        out.push_back('\\');
        i += 2;
        continue;
      case '"':
        out.push_back('"');
        i += 2;
        continue;
      // \x gives one raw byte of any value, which need not be valid UTF-8 on its own.
      case 'x': {
        auto v = hex(i + 2, 2);
        if (!v) return std::nullopt;
        out.push_back(static_cast<char>(*v));
        i += 4;
        continue;
      }
      case 'u':
      case 'U': {
        size_t digits = e == 'u' ? 4 : 8;
        auto v = hex(i + 2, digits);
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        AppendUtf8(out, *v);
        i += 2 + digits;
        continue;
      }
      default:
        // Octal escapes take exactly three digits, so \101 is 65 ('A'). Values from \400 up exceed
        // 255 and are refused.
        if (e >= '0' && e <= '7') {
          if (i + 4 > s.size()) return std::nullopt;
          uint32_t v = 0;
          for (size_t k = 1; k <= 3; ++k) {
            char d = s[i + k];
            if (d < '0' || d > '7') return std::nullopt;
            v = v * 8 + static_cast<uint32_t>(d - '0');
          }
          if (v > 255) return std::nullopt;
          out.push_back(static_cast<char>(v));
          i += 4;
          continue;
        }
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace stowlet_test
