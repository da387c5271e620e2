// Title case for names: the first character of every word in its Unicode title-case form.
#pragma once

#include <string>
#include <string_view>

namespace tablor {

// `text` (UTF-8) with each character that begins a word replaced by its simple Unicode title-case
// mapping; every other character, and every byte of an ill-formed UTF-8 sequence, is copied
// unchanged. A character begins a word when it is the first one or follows a separator:
// an ASCII character other than a letter, digit or underscore, or a non-ASCII white-space
// character. Ill-formed bytes count as non-separators.
std::string TitleCase(std::string_view text);

}  // namespace tablor
