// Quoting of texts and single characters for error messages.
#pragma once

#include <string>
#include <string_view>

namespace tablor {

// `text` in double quotes; double quotes, backslashes, control and other non-printable characters
// and bytes that are not valid UTF-8 are escaped with a backslash (\n, \x01, \u00a0, ...).
std::string QuoteText(std::string_view text);

// The byte `c`, read as the character with that code (0xEF is U+00EF), in single quotes and
// escaped as in QuoteText, except that a single quote is escaped and a double quote is not.
std::string QuoteCharacter(unsigned char c);

}  // namespace tablor
