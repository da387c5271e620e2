// Warnings about tables whose SQL or Go text will fail later, in the database or the compiler.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tablor/model.h"

namespace tablor {

// Which texts a table is checked for.
enum class Check {
  kSQL,     // the SQL script
  kGolang,  // the Go record package
};

// The warning lines for `table`, the `position`-th (1-based) of its document, each ending in a
// line end: "tablor: warning: table N \"name\": <message>" for the table itself and
// "tablor: warning: table N \"name\", column M \"name\": <message>" for its M-th column, names
// quoted by QuoteText. The SQL findings come first, then the Go ones; within each, the table's
// own and then the columns' in column order. Empty for a sound table.
std::string Warnings(const Table& table, size_t position, const std::vector<Check>& checks);

// The names the generated Go code declares or uses, read from the record access template and
// the clause snippets, so that they always match what the writer produces.
struct GoNames {
  std::set<std::string> methods;        // methods of the record type
  std::set<std::string> hidden_fields;  // the record's unexported fields
  std::set<std::string> read_scope;     // every name used in Read other than after a dot
  std::set<std::string> package_scope;  // every name that a package-level type would clash with
};

// The names of the template, worked out on first use.
const GoNames& TemplateGoNames();

}  // namespace tablor
