// The record code writer: Go source of a record access package for one table.
#pragma once

#include <string>

#include "tablor/model.h"

namespace tablor {

// The complete Go source for `table`, made by filling the record access template.
std::string ToGolang(const Table& table);

}  // namespace tablor
