// The SQL schema writer: the script that drops and creates one table.
#pragma once

#include <string>
#include <vector>

#include "tablor/model.h"

namespace tablor {

enum class Drop {
  kWrite,  // begin the script with a DROP TABLE statement
  kOmit,   // only create the table
};

// "CREATE TABLE IF NOT EXISTS <name>".
std::string NameToSQL(const std::string& name);

// "<name> <type> <attr>", each part verbatim.
std::string ColumnToSQL(const Column& column);

// "  ,CONSTRAINT pk_%v PRIMARY KEY (<key names joined by ", ">)"; the one "%v" stands for the
// table name.
std::string KeyToSQL(const std::vector<std::string>& key);

// The whole script for `table`: DROP (unless omitted), CREATE with one line per column not marked
// "CODE ONLY", the primary-key constraint, ")" and ";", each line ending in a line end.
std::string ToSQL(const Table& table, Drop drop);

}  // namespace tablor
