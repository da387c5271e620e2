/*
 * Tests the text helpers. UTF-8 decoding is checked for lengths and code points over well-formed
 * and rejected bytes, and control-byte escaping is checked over all 256 byte values and for the
 * exact escape text.
 */
#include "toolbox/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8SequenceLength, AcceptsWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    size_t length;
    char32_t rune;
  };
  // Every rejected case expects length 0, and its comment names the rule it breaks; the accepted
  // cases cover one- to four-byte forms up to U+10FFFF.
  const Case cases[] = {
      {"a", 1, U'a'},
      {"\xC3\xA9x", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xEF\xBB\xBF", 3, U'\uFEFF'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"", 0, 0},
      {"\x80", 0, 0},              // stray continuation byte
      {"\xC0\xAF", 0, 0},          // overlong "/"
      {"\xE0\x80\xAF", 0, 0},      // overlong three-byte form
      {"\xED\xA0\x80", 0, 0},      // surrogate U+D800
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xE2\x82", 0, 0},          // cut short
      {"\xC3(", 0, 0},             // continuation missing
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t rune = 0;
    EXPECT_EQ(toolbox::Utf8SequenceLength(c.bytes, &rune), c.length) << c.bytes;
    // A rejected sequence yields no code point, so the rune is compared only for accepted ones.
    if (c.length != 0) {
      EXPECT_EQ(rune, c.rune) << c.bytes;
    }
  }
}

TEST(AppendControlEscape, NamedEscapesHexForOtherControlsNothingForTheRest) {
  for (int c = 0; c < 256; ++c) {
    std::string out;
    bool escaped = toolbox::AppendControlEscape(out, static_cast<unsigned char>(c));
    // Escaping must happen exactly for bytes 0x00 to 0x1F and DEL, so bytes 0x80 and up are left
    // alone.
    EXPECT_EQ(escaped, c < 0x20 || c == 0x7F) << c;
    if (!escaped) {
      EXPECT_EQ(out, "") << c;
    }
  }
  std::string out;
  // All escapes append to one string, so the expectation is their concatenation in order; the last
  // three have no name and take the hex form.
  for (unsigned char c : {'\a', '\b', '\f', '\n', '\r', '\t', '\v', '\0', '\x1b', '\x7f'}) {
    toolbox::AppendControlEscape(out, c);
  }
  EXPECT_EQ(out, "\\a\\b\\f\\n\\r\\t\\v\\x00\\x1b\\x7f");
}

}  // namespace
