// The words SQLite and PostgreSQL refuse as unquoted table, column or key names, in lower case
// (both databases ignore ASCII letter case in keywords). The tests try every keyword each
// database reports against the real database, so these lists stay exactly what it refuses.
#pragma once

#include <string_view>

namespace tablor {

// Refused by SQLite as a table name, a column name and a key name.
inline constexpr std::string_view kSQLiteReserved[] = {
    "add",     "all",        "alter",       "and",     "as",       "autoincrement",
    "between", "case",       "check",       "collate", "commit",   "constraint",
    "create",  "default",    "deferrable",  "delete",  "distinct", "drop",
    "else",    "escape",     "except",      "exists",  "foreign",  "from",
    "group",   "having",     "in",          "index",   "insert",   "intersect",
    "into",    "is",         "isnull",      "join",    "limit",    "not",
    "nothing", "notnull",    "null",        "on",      "or",       "order",
    "primary", "references", "returning",   "select",  "set",      "table",
    "then",    "to",         "transaction", "union",   "unique",   "update",
    "using",   "values",     "when",        "where",
};

// Accepted by SQLite as a column name but refused in PRIMARY KEY (...), which reads expressions.
inline constexpr std::string_view kSQLiteReservedInKey[] = {
    "cast", "current_date", "current_time", "current_timestamp", "raise",
};

// Refused by SQLite only as a table name: CREATE TABLE IF NOT EXISTS if reads it as the clause.
inline constexpr std::string_view kSQLiteReservedForTable[] = {
    "if",
};

// Refused by PostgreSQL as a table name, a column name and a key name (its reserved keywords
// and those that may only name a function or type).
inline constexpr std::string_view kPostgreSQLReserved[] = {
    "all",
    "analyse",
    "analyze",
    "and",
    "any",
    "array",
    "as",
    "asc",
    "asymmetric",
    "authorization",
    "binary",
    "both",
    "case",
    "cast",
    "check",
    "collate",
    "collation",
    "column",
    "concurrently",
    "constraint",
    "create",
    "cross",
    "current_catalog",
    "current_date",
    "current_role",
    "current_schema",
    "current_time",
    "current_timestamp",
    "current_user",
    "default",
    "deferrable",
    "desc",
    "distinct",
    "do",
    "else",
    "end",
    "except",
    "false",
    "fetch",
    "for",
    "foreign",
    "freeze",
    "from",
    "full",
    "grant",
    "group",
    "having",
    "ilike",
    "in",
    "initially",
    "inner",
    "intersect",
    "into",
    "is",
    "isnull",
    "join",
    "lateral",
    "leading",
    "left",
    "like",
    "limit",
    "localtime",
    "localtimestamp",
    "natural",
    "not",
    "notnull",
    "null",
    "offset",
    "on",
    "only",
    "or",
    "order",
    "outer",
    "overlaps",
    "placing",
    "primary",
    "references",
    "returning",
    "right",
    "select",
    "session_user",
    "similar",
    "some",
    "symmetric",
    "table",
    "tablesample",
    "then",
    "to",
    "trailing",
    "true",
    "union",
    "unique",
    "user",
    "using",
    "variadic",
    "verbose",
    "when",
    "where",
    "window",
    "with",
};

// Names PostgreSQL keeps for the system columns of every table; refused as column names.
inline constexpr std::string_view kPostgreSQLSystemColumns[] = {
    "tableoid", "xmin", "cmin", "xmax", "cmax", "ctid",
};

}  // namespace tablor
