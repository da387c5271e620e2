#include "tablor/sql.h"

#include <string_view>

namespace tablor {

namespace {

constexpr std::string_view kCodeOnly = "CODE ONLY";
constexpr std::string_view kNamePlaceholder = "%v";

}  // namespace

std::string NameToSQL(const std::string& name) {
  return "CREATE TABLE IF NOT EXISTS " + name;
}

std::string ColumnToSQL(const Column& column) {
  std::string out;
  out.reserve(column.Name.size() + column.Type.size() + column.Attr.size() + 2);
  out += column.Name;
  out += ' ';
  out += column.Type;
  out += ' ';
  out += column.Attr;
  return out;
}

std::string KeyToSQL(const std::vector<std::string>& key) {
  std::string out = "  ,CONSTRAINT pk_";
  out += kNamePlaceholder;
  out += " PRIMARY KEY (";
  for (size_t i = 0; i < key.size(); ++i) {
    if (i > 0) out += ", ";
    out += key[i];
  }
  out += ')';
  return out;
}

std::string ToSQL(const Table& table, Drop drop) {
  std::string out;
  if (drop == Drop::kWrite) {
    out += "DROP TABLE ";
    out += table.Name;
    out += "\n;\n";
  }
  out += NameToSQL(table.Name);
  out += " (\n";
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    const Column& column = table.Columns[i];
    if (column.Attr == kCodeOnly) continue;
    // The prefix follows the position in the list, not the number of lines written so far.
    out += i == 0 ? "   " : "  ,";
    out += ColumnToSQL(column);
    out += '\n';
  }
  // Only the placeholder is replaced: names holding "%v" or "%" stay as they are.
  std::string key = KeyToSQL(table.Key);
  key.replace(key.find(kNamePlaceholder), kNamePlaceholder.size(), table.Name);
  out += key;
  out += "\n)\n;\n";
  return out;
}

}  // namespace tablor
