// Byte-level text helpers shared by the programs' quoting and escaping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace toolbox {

// Length (1 to 4) of the well-formed UTF-8 sequence at the start of `s`, or 0 when the bytes
// there are not one (empty text, stray continuation bytes, overlong forms, surrogates and values
// past U+10FFFF). Stores the decoded code point in `*rune` when given.
size_t Utf8SequenceLength(std::string_view s, char32_t* rune = nullptr);

// Appends the backslash escape of an ASCII control character or DEL: \a \b \f \n \r \t \v by
// name, any other as \xNN. Returns false, appending nothing, for every other byte.
bool AppendControlEscape(std::string& out, unsigned char c);

// Appends "\x" and the two lower-case hexadecimal digits of `b`.
void AppendHexByte(std::string& out, unsigned char b);

}  // namespace toolbox
