// The description reader: a JSON document of tables decoded into Table values.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tablor/model.h"

namespace tablor {

// Receives one decoded table and its 1-based position in the document's array; the reference is
// valid only during the call. Returning false stops the walk.
using TableVisitor = std::function<bool(const Table&, size_t position)>;

// Decodes `document`: strict JSON whose top-level value is an array of table objects or null.
// Keys match exactly, else under simple Unicode case folding; unknown keys are skipped; null
// empties a list and leaves a text as it was. The whole document is checked first: when it
// decodes, `visit` gets each table in document order and the result is empty. Otherwise nothing
// is visited and the result is the reason, ending in where it was found: " (line L, column C)"
// for a syntax error (the offending character, or the end of the text), and for a value of the
// wrong kind the position of that value, preceded by "table N, " when it lies in the N-th table.
// A syntax error anywhere wins over a kind mismatch, and of the mismatches the first is reported.
// Only one table is held at a time, so memory does not grow with the number of tables.
std::string DecodeTables(std::string_view document, const TableVisitor& visit);

// The same, with `preview` (when not empty) seeing each table during the check, before the
// document is known to decode, so that a caller learns of later tables before `visit` gets the
// first.
std::string DecodeTables(std::string_view document, const TableVisitor& preview,
                         const TableVisitor& visit);

}  // namespace tablor
