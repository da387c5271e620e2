// The record access template: the Go source from which the record code writer makes one package per
// table.
#pragma once

#include <string_view>

namespace tablor {

// The template text, ASCII with tab indentation, holding fourteen distinct "[[name]]" placeholders.
extern const std::string_view source;

}  // namespace tablor
