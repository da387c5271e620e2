/*
 * Builds the literal byte by byte. ASCII is copied, with quotes and backslashes escaped and
 * control bytes escaped where AppendControlEscape writes them. Valid multi-byte UTF-8 is copied
 * whole.
 */
#include "stowlet/go_literal.h"

#include <cstdint>

#include "toolbox/text.h"

namespace stowlet {

std::string GoStringLiteral(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      if (b == '"' || b == '\\') out.push_back('\\');
      if (!toolbox::AppendControlEscape(out, b)) out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t len = toolbox::Utf8SequenceLength(bytes.substr(i));
    // A length of zero marks a byte that starts no valid sequence. Only that byte is hex-escaped,
    // and scanning resumes at the next byte.
    if (len == 0) {
      toolbox::AppendHexByte(out, b);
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
