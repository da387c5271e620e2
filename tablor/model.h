// The table description: what a description document decodes into.
#pragma once

#include <string>
#include <vector>

namespace tablor {

// One column: its name, SQL type and the attribute text that follows the type.
struct Column {
  std::string Name;
  std::string Type;
  std::string Attr;
};

// One table: its name, columns in definition order and primary-key column names in key order.
struct Table {
  std::string Name;
  std::vector<Column> Columns;
  std::vector<std::string> Key;
};

}  // namespace tablor
