/*
 * Decodes one strictly validated UTF-8 sequence and builds backslash escapes for control bytes.
 * The decoder checks the lead byte's range and narrows the second byte's range per lead byte. It
 * then folds six payload bits from each continuation byte into the code point. Control escapes use
 * a name where one exists and otherwise fall back to the hex appender.
 */
#include "toolbox/text.h"

namespace toolbox {

size_t Utf8SequenceLength(std::string_view s, char32_t* rune) {
  if (s.empty()) return 0;
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds check makes a sequence that is cut short read as a missing continuation byte
  // instead of a read past the end.
  auto cont = [&](size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
  unsigned char b = at(0);
  size_t len = 0;
  char32_t value = 0;
  if (b < 0x80) {
    len = 1, value = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    if (!cont(1)) return 0;
    len = 2, value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xF4) {
    // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
    if (s.size() < 2) return 0;
    // For example, after 0xE0 the second byte must be at least 0xA0, so E0 80 AF is rejected; 0xED
    // caps it at 0x9F.
    unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (at(1) < lo || at(1) > hi) return 0;
    len = b <= 0xEF ? 3 : 4;
    for (size_t i = 2; i < len; ++i) {
      if (!cont(i)) return 0;
    }
    value = b & (len == 3 ? 0x0F : 0x07);
  } else {
    return 0;
  }
  // Trace for E2 82 AC: value starts at 0x2, becomes 0x82 after the second byte and 0x20AC after
  // the third.
  for (size_t i = 1; i < len; ++i) value = (value << 6) | (at(i) & 0x3F);
  if (rune != nullptr) *rune = value;
  return len;
}

void AppendHexByte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

bool AppendControlEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\v':
      out += "\\v";
      return true;
  }
  // Bytes still below 0x20, and DEL, get the hex form; every other byte appends nothing.
  if (c >= 0x20 && c != 0x7F) return false;
  AppendHexByte(out, c);
  return true;
}

}  // namespace toolbox
