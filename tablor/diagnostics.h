// Warnings about tables whose SQL or Go text will fail later, in the database or the compiler.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tablor/model.h"

namespace tablor {

// Which texts a table is checked for.
enum class Check {
  kSQL,     // the SQL script
  kGolang,  // the Go record package
};

// The names of every table of a description, for the SQL checks that span tables: a name used
// twice, and a table named like another table's key constraint "pk_<name>".
class TableNames {
 public:
  // `names` in document order.
  explicit TableNames(std::vector<std::string> names);

  // The 1-based positions of the other tables whose name SQLite (`postgres` false) or
  // PostgreSQL (`postgres` true) takes for the same as the name at `position`.
  std::vector<size_t> SameName(size_t position, bool postgres) const;
  // How a key constraint "pk_<name>" meets another table in PostgreSQL, where tables and the
  // constraints' indexes share one set of names.
  enum class Clash {
    kTableNamesConstraint,  // the other table has the name of this table's constraint
    kConstraintNamesTable,  // the other table's constraint has this table's name
    kSameConstraint,        // both constraints have one name once cut to 63 bytes
  };
  // The other tables (1-based positions) whose name or constraint PostgreSQL takes for the same as
  // this table's constraint or name, leaving out those of the same name as this table.
  std::vector<std::pair<size_t, Clash>> ConstraintClashes(size_t position) const;
  const std::string& Name(size_t position) const { return names_[position - 1]; }

 private:
  std::vector<std::string> names_;
  std::multimap<std::string, size_t> sqlite_, postgres_, constraints_;
};

// The warning lines for `table`, the `position`-th (1-based) of its document whose table names
// are `names`, each ending in a line end: "tablor: warning: table N \"name\": <message>" for the
// table itself and "tablor: warning: table N \"name\", column M \"name\": <message>" for its
// M-th column, names quoted by QuoteText. Each message names what refuses the text: SQLite,
// PostgreSQL, go build or go vet, or says what goes wrong at run time (a "CODE ONLY" column, a
// name holding "column" whose code compiles but uses another column). The SQL
// findings come first, then the Go ones; within each, the table's own and then the columns' in
// column order. Empty for a table that both databases, go build and go vet accept.
std::string Warnings(const Table& table, size_t position, const std::vector<Check>& checks,
                     const TableNames& names);

// The warning line for a `-t` name that matches none of `names` (in document order): the names
// there are, closest to `wanted` first.
std::string NoSuchTableWarning(const std::string& wanted, const std::vector<std::string>& names);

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
