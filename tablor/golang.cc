#include "tablor/golang.h"

#include <algorithm>
#include <utility>

#include "tablor/quote.h"
#include "tablor/template.h"
#include "tablor/titlecase.h"

namespace tablor {
namespace {

constexpr std::string_view kFieldWord = "Column";
constexpr std::string_view kNameWord = "column";

// Replaces every occurrence of `from` in `text`, scanning left to right; inserted text is not
// scanned again. Leaves `text` as it is and returns false when the result would be longer than
// `limit` bytes.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to, size_t limit) {
  std::string::size_type pos = text.find(from);
  if (pos == std::string::npos) return text.size() <= limit;
  std::string out;
  out.reserve(std::min(text.size(), limit));
  std::string::size_type last = 0;
  while (pos != std::string::npos) {
    out.append(text, last, pos - last);
    out.append(to);
    // Without the rest of the text the result is already too long: stop before it grows more.
    if (out.size() > limit) return false;
    last = pos + from.size();
    pos = text.find(from, last);
  }
  out.append(text, last, std::string::npos);
  if (out.size() > limit) return false;
  text = std::move(out);
  return true;
}

// Like ReplaceAll, but only in the part of `text` from `start` on.
bool ReplaceAllFrom(std::string& text, std::string::size_type start, std::string_view from,
                    std::string_view to, size_t limit) {
  std::string tail = text.substr(start);
  if (!ReplaceAll(tail, from, to, limit - std::min(limit, start))) return false;
  text.replace(start, std::string::npos, tail);
  return true;
}

bool HasTriggerWord(std::string_view text) {
  return text.find(kFieldWord) != std::string_view::npos ||
         text.find(kNameWord) != std::string_view::npos;
}

std::string_view GoType(const std::string& type) {
  if (type == "TEXT") return "string";
  if (type == "INT") return "int64";
  return "";
}

std::string_view TagSuffix(const std::string& type) {
  return type == "INT" ? ",string" : "";
}

std::string_view InitialValue(const std::string& type) {
  if (type == "TEXT") return "\"\"";
  if (type == "INT") return "0";
  return "";
}

const std::string_view& SnippetFor(const Column& column, const SnippetPair& snippets) {
  return column.Type == "TEXT" ? snippets.text : snippets.other;
}

// Items joined by ", ", each made of `prefix` and the field name.
std::string FieldList(const std::vector<Column>& columns, std::string_view prefix) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += prefix;
    out += GetName(columns[i]);
  }
  return out;
}

}  // namespace

const SnippetPair kWhereSnippets = {
    "\n\tif len(string(x.where.Column)) > 0 {\n\t\tif cnt > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"column = ?\"\n\t\ttmpSlice = append(tmpSlice, "
    "x.where.Column)\n\t\tcnt++\n\t}\n\t",
    "\n\tif x.where.Column > 0 {\n\t\tif cnt > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"column = ?\"\n\t\ttmpSlice = append(tmpSlice, "
    "x.where.Column)\n\t\tcnt++\n\t}\n\t",
};

const SnippetPair kUpdateWhereSnippets = {
    "\n\tif len(string(x.where.Column)) > 0 {\n\t\tif cnt2 > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"column = ?\"\n\t\ttmpSlice2 = append(tmpSlice2, "
    "x.where.Column)\n\t\tcnt2++\n\t}\n\t",
    "\n\tif x.where.Column > 0 {\n\t\tif cnt2 > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"column = ?\"\n\t\ttmpSlice2 = append(tmpSlice2, "
    "x.where.Column)\n\t\tcnt2++\n\t}\n\t",
};

const SnippetPair kUpdateSetSnippets = {
    "\n\tif len(string(x.Column)) > 0 || x.Column == \"DB::NULL\" {\n\t\tif cnt1 > 0 "
    "{\n\t\t\tquery += \", \"\n\t\t}\n\t\tif x.Column == \"DB::NULL\" {\n\t\t\tx.Column = "
    "\"\"\n\t\t}\n\t\tquery += \"column = ?\"\n\t\ttmpSlice1 = append(tmpSlice1, "
    "x.Column)\n\t\tcnt1++\n\t}\n\t",
    "\n\tif x.Column > 0 {\n\t\tif cnt1 > 0 {\n\t\t\tquery += \", \"\n\t\t}\n\t\tquery += "
    "\"column = ?\"\n\t\ttmpSlice1 = append(tmpSlice1, x.Column)\n\t\tcnt1++\n\t}\n\t",
};

std::string GetName(const Column& column) {
  if (column.Name == "id") return "ID";
  if (column.Name == "url") return "URL";
  if (column.Name == "uuid") return "UUID";
  return TitleCase(column.Name);
}

std::string ColumnToGolang(const Column& column) {
  std::string out = GetName(column);
  out += ' ';
  out += GoType(column.Type);
  out += " `json:\"";
  out += column.Name;
  out += TagSuffix(column.Type);
  out += "\"`";
  return out;
}

namespace {

// FillClauseNaive within `limit` bytes; false when the clause would grow beyond it.
bool FillNaive(const std::vector<Column>& columns, const SnippetPair& snippets, size_t limit,
               std::string& clause) {
  clause.clear();
  for (const Column& column : columns) {
    clause += SnippetFor(column, snippets);
    if (!ReplaceAll(clause, kFieldWord, GetName(column), limit) ||
        !ReplaceAll(clause, kNameWord, column.Name, limit)) {
      return false;
    }
  }
  return true;
}

// FillClause within `limit` bytes; false when the clause would grow beyond it.
bool Fill(const std::vector<Column>& columns, const SnippetPair& snippets, size_t limit,
          std::string& clause) {
  // The whole-text replacement can only reach back into earlier snippets through a name that
  // brings a "Column" or "column" of its own: snippets begin and end with "\n\t", and the names
  // sit between characters that are no letters. Without such names, replacing inside the new
  // snippet alone gives the same text in linear time.
  for (const Column& column : columns) {
    if (HasTriggerWord(column.Name) || HasTriggerWord(GetName(column))) {
      return FillNaive(columns, snippets, limit, clause);
    }
  }
  clause.clear();
  for (const Column& column : columns) {
    const auto start = clause.size();
    clause += SnippetFor(column, snippets);
    if (!ReplaceAllFrom(clause, start, kFieldWord, GetName(column), limit) ||
        !ReplaceAllFrom(clause, start, kNameWord, column.Name, limit)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FillClauseNaive(const std::vector<Column>& columns, const SnippetPair& snippets) {
  std::string clause;
  FillNaive(columns, snippets, std::string().max_size(), clause);
  return clause;
}

std::string FillClause(const std::vector<Column>& columns, const SnippetPair& snippets) {
  std::string clause;
  Fill(columns, snippets, std::string().max_size(), clause);
  return clause;
}

GolangText ToGolangLimited(const Table& table, size_t max_bytes) {
  GolangText result;
  const auto too_long = [&] {
    result.text.clear();
    result.error = "table " + QuoteText(table.Name) + ": the Go text would exceed " +
                   std::to_string(max_bytes) + " bytes";
    return result;
  };
  const std::vector<Column>& columns = table.Columns;

  std::string attributes;
  std::string attributes_defaults;
  std::string object_string;
  for (const Column& column : columns) {
    const std::string field = GetName(column);
    attributes += "  " + ColumnToGolang(column) + "\n";
    attributes_defaults += "  " + field + ": ";
    attributes_defaults += InitialValue(column.Type);
    attributes_defaults += ",\n";
    object_string +=
        "\tout += fmt.Sprintf(\"" + column.Name + ": %v\", x." + field + ") + \"\\n\"\n";
  }
  attributes_defaults += "  tablename: \"" + table.Name + "\",\n";
  attributes_defaults += "  adhoc: \"\",\n";

  std::string create_insert_clause = "INSERT INTO \" + x.tablename + \" (";
  std::string placeholders;
  std::string read_select_clause;
  for (size_t i = 0; i < columns.size(); ++i) {
    placeholders += "?";
    create_insert_clause += columns[i].Name;
    read_select_clause += columns[i].Name;
    if (i + 1 < columns.size()) {
      placeholders += ", ";
      create_insert_clause += ", ";
      read_select_clause += ", ";
    } else {
      placeholders += ")";
      create_insert_clause += ") VALUES (";
    }
  }

  // The read, delete and count where clauses are the same text.
  std::string where, update_set, update_where;
  if (!Fill(columns, kWhereSnippets, max_bytes, where) ||
      !Fill(columns, kUpdateSetSnippets, max_bytes, update_set) ||
      !Fill(columns, kUpdateWhereSnippets, max_bytes, update_where)) {
    return too_long();
  }

  const std::pair<std::string_view, std::string> replacements[] = {
      {"[[package]]", table.Name},
      {"[[Package]]", TitleCase(table.Name)},
      {"[[attributes]]", attributes},
      {"[[attributes-defaults]]", attributes_defaults},
      {"[[object-string]]", object_string},
      {"[[create_insert_clause]]", create_insert_clause + placeholders},
      {"[[create_arguments]]", FieldList(columns, "&x.")},
      {"[[read_where_clause]]", where},
      {"[[read_select_clause]]", read_select_clause},
      {"[[read_scan_fields]]", FieldList(columns, "&obj.")},
      {"[[update_update_clause]]", update_set},
      {"[[update_where_clause]]", update_where},
      {"[[delete_where_clause]]", where},
      {"[[count_where_clause]]", where},
  };
  std::string& code = result.text;
  code = source;
  for (const auto& [placeholder, text] : replacements) {
    if (!ReplaceAll(code, placeholder, text, max_bytes)) return too_long();
  }
  return result;
}

std::string ToGolang(const Table& table) {
  return ToGolangLimited(table, std::string().max_size()).text;
}

}  // namespace tablor
