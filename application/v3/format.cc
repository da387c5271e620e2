/*
 * Turns values into text. FormatFloat and Quote each produce a single form. FormatArgs walks a
 * format string, takes one prepared value per verb, and reports verbs without values and values
 * without verbs inline.
 */
#include "application/v3/format.h"

#include <charconv>
#include <cstdio>

#include "toolbox/text.h"

namespace appv3 {

std::string FormatFloat(double value) {
  char buf[64];
  // to_chars without a precision writes the shortest form that reads back exactly; 64 bytes hold
  // any double.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      // When AppendControlEscape reports false, the byte itself is appended.
      if (!toolbox::AppendControlEscape(out, c)) out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t rune = 0;
    size_t len = toolbox::Utf8SequenceLength(text.substr(i), &rune);
    if (len == 0) {
      // An invalid byte is shown as a hex escape and skipped alone, so decoding resumes at the
      // next byte.
      toolbox::AppendHexByte(out, c);
      ++i;
    } else if (rune < 0xA0 || rune == 0xAD || (rune >= 0x2028 && rune <= 0x2029) ||
               rune == 0xFEFF) {
      // C1 controls and invisible separators would hide in a terminal.
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(rune));
      out += hex;
      i += len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
  return out;
}

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone "%" at the very end has no verb; it is marked and the walk ends.
    if (i + 1 >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    // A missing value does not advance `next`: "%s %s" with the one value "a" gives "a
    // %!s(MISSING)".
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = args[next++];
    switch (verb) {
      case 's':
      case 'v':
        out += arg.text;
        break;
      case 'd':
        // Only integers pass "%d"; the text "x" gives "%!d(x)".
        if (arg.kind == FormatArg::Kind::kInteger) {
          out += arg.text;
        } else {
          out += "%!d(" + arg.text + ")";
        }
        break;
      case 'q':
        out += Quote(arg.text);
        break;
      default:
        out += "%!";
        out += verb;
        out += "(" + arg.text + ")";
    }
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t i = next; i < args.size(); ++i) {
      if (i > next) out += ", ";
      out += args[i].text;
    }
    out += ")";
  }
  return out;
}

}  // namespace appv3
