// The record code writer: Go source of a record access package for one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tablor/model.h"

namespace tablor {

// The Go field name of a column: "ID", "URL" and "UUID" for the exact names id, url and uuid,
// otherwise the name in title case.
std::string GetName(const Column& column);

// The declaration of the column's record field: name, Go type and JSON tag, with no indentation
// and no line end.
std::string ColumnToGolang(const Column& column);

// The Go text of one table, or an error when it would be longer than the limit.
struct GolangText {
  std::string text;
  std::string error;  // empty on success
};

// A cap far above what real tables need (3,000 columns make about 3 MB): names that hold
// "column" or placeholders are rewritten by later replacements, and a few dozen of them can
// otherwise multiply the text beyond any memory.
inline constexpr size_t kMaxGolangText = size_t{64} << 20;

// The complete Go source for `table`, made by filling the record access template, or, when it
// would exceed `max_bytes`, no text and the error "the Go text would exceed N bytes", followed
// by the names that make it grow when there are such. Building costs time in proportion to the
// text built, and stops as soon as a part of it is known to pass the limit.
GolangText ToGolang(const Table& table, size_t max_bytes = kMaxGolangText);

// The two code snippets of one clause: for TEXT columns and for every other type. In each,
// "Column" stands for the field name and "column" for the column name.
struct SnippetPair {
  std::string_view text;
  std::string_view other;
};

// Where conditions of Read, Delete and Count.
extern const SnippetPair kWhereSnippets;
// Where conditions of Update.
extern const SnippetPair kUpdateWhereSnippets;
// Set items of Update.
extern const SnippetPair kUpdateSetSnippets;

// The clause for `columns`: per column, the snippet for its type is appended, then every "Column"
// in the whole clause so far becomes the field name and every "column" the column name.
std::string FillClause(const std::vector<Column>& columns, const SnippetPair& snippets);

// The positions (0-based) of the columns whose where and update code, as FillClause makes it,
// does not name their own field and column, because a name brings a "Column" or "column" that a
// replacement rewrites. Costs time in proportion to the names, not to the clauses.
std::vector<size_t> MisnamingColumns(const std::vector<Column>& columns);

// The same rule applied literally to the whole text after each column; costs the number of
// columns times the clause's size, and is kept as the reference FillClause must agree with.
std::string FillClauseNaive(const std::vector<Column>& columns, const SnippetPair& snippets);

}  // namespace tablor
