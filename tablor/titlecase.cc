#include "tablor/titlecase.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tablor {
namespace {

// True for the characters after which a new word begins.
bool IsSeparator(UChar32 c) {
  if (c < 0x80) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_');
  }
  return u_isUWhiteSpace(c);
}

}  // namespace

std::string TitleCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The decoding macro is inline code, so size_t offsets work for texts of any length.
  const size_t length = text.size();
  bool word_start = true;
  size_t i = 0;
  while (i < length) {
    const size_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Ill-formed sequence: keep its bytes as they are; it does not separate words.
      out.append(text.substr(start, i - start));
      word_start = false;
      continue;
    }
    if (word_start) {
      const UChar32 title = u_totitle(c);
      if (title != c) {
        char buf[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, title);
        out.append(buf, n);
      } else {
        out.append(text.substr(start, i - start));
      }
    } else {
      out.append(text.substr(start, i - start));
    }
    word_start = IsSeparator(c);
  }
  return out;
}

}  // namespace tablor
