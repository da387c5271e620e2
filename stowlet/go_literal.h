// Go interpreted string literals that denote an arbitrary byte string exactly.
#pragma once

#include <string>
#include <string_view>

namespace stowlet {

// `bytes` between double quotes as a Go string literal. Valid UTF-8 stands unchanged except for
// the double quote and the backslash; control characters, bytes that are not part of valid
// UTF-8 and the byte-order mark U+FEFF (which a Go compiler refuses inside a file) are escaped.
std::string GoStringLiteral(std::string_view bytes);

}  // namespace stowlet
