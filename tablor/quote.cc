#include "tablor/quote.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "toolbox/text.h"

namespace tablor {

namespace {

// Letters, marks, numbers, punctuation, symbols and the ASCII blank print as themselves.
bool IsPrintable(UChar32 c) {
  if (c == ' ') return true;
  return (U_GET_GC_MASK(c) &
          (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

void AppendHex(std::string& out, char kind, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Appends the escaped form of one character, `quote` being the quote character around it.
void AppendCharacter(std::string& out, UChar32 c, char quote) {
  if (c == quote || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (IsPrintable(c)) {
    char buf[U8_MAX_LENGTH];
    int32_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    out.append(buf, static_cast<size_t>(len));
    return;
  }
  if (c < 0x80 && toolbox::AppendControlEscape(out, static_cast<unsigned char>(c))) return;
  if (c < 0x10000) {
    AppendHex(out, 'u', static_cast<uint32_t>(c), 4);
  } else {
    AppendHex(out, 'U', static_cast<uint32_t>(c), 8);
  }
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Not valid UTF-8: every byte of the bad sequence is shown in hexadecimal.
      for (int32_t j = start; j < i; ++j) toolbox::AppendHexByte(out, bytes[j]);
      continue;
    }
    AppendCharacter(out, c, '"');
  }
  out += '"';
  return out;
}

std::string QuoteCharacter(unsigned char c) {
  std::string out = "'";
  AppendCharacter(out, c, '\'');
  out += '\'';
  return out;
}

}  // namespace tablor
