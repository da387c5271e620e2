// The description reader: a JSON document of tables decoded into Table values.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tablor/model.h"

namespace tablor {

// The decoded tables in document order, or the reason the document does not decode.
struct Description {
  std::vector<Table> tables;
  std::string error;  // empty when the whole document decoded

  bool ok() const { return error.empty(); }
};

// Receives one decoded table; the reference is valid only during the call.
using TableVisitor = std::function<void(const Table&)>;

// Empty when `document` decodes, else the reason: the first syntax error anywhere, failing that
// the first value of the wrong kind. Stores nothing, so memory does not grow with the document.
std::string CheckDescription(std::string_view document);

// Calls `visit` for each table of a document that CheckDescription accepted, in document order.
void ForEachTable(std::string_view document, const TableVisitor& visit);

// Decodes `document`: strict JSON whose top-level value is an array of table objects or null.
// Keys match exactly, else under simple Unicode case folding; unknown keys are skipped. A syntax
// error anywhere wins over a kind mismatch, and of the mismatches the first is reported. On
// failure no table is returned.
Description DecodeDescription(std::string_view document);

}  // namespace tablor
