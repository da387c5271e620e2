// Expected Go texts shared by the record code writer's unit and end-to-end tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tablor/template.h"

namespace tablor::golden {

// The template with each placeholder replaced, in the writer's order, by the given text.
inline std::string Filled(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Starts from the template source and applies the pairs one after another. A later pair
  // therefore also sees any placeholder text that an earlier replacement put in.
  std::string code(tablor::source);
  for (const auto& [placeholder, text] : parts) {
    std::string out;
    size_t last = 0;
    // Each pass copies the stretch before a match plus the replacement, then resumes searching
    // after the match, so inserted text is not rescanned in the same pass. For example, "x[[a]]y"
    // with [[a]]→"b" gives "xby".
    for (auto pos = code.find(placeholder); pos != std::string::npos;
         pos = code.find(placeholder, last)) {
      out += code.substr(last, pos - last) + text;
      last = pos + placeholder.size();
    }
    // Adds the tail after the last match. With no match, out is empty and the code stays whole.
    code = out + code.substr(last);
  }
  return code;
}

// Used for the read, delete and count filters: one condition per column. The TEXT column name is
// tested with len(string(...)) > 0 and the INT column age with > 0. Conditions are joined with "
// AND " once cnt is above zero.
inline const char* const kUsersWhere =
    "\n\tif len(string(x.where.Name)) > 0 {\n\t\tif cnt > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"name = ?\"\n\t\ttmpSlice = append(tmpSlice, "
    "x.where.Name)\n\t\tcnt++\n\t}\n\t"
    "\n\tif x.where.Age > 0 {\n\t\tif cnt > 0 {\n\t\t\twhereClause += \" AND "
    "\"\n\t\t}\n\t\twhereClause += \"age = ?\"\n\t\ttmpSlice = append(tmpSlice, "
    "x.where.Age)\n\t\tcnt++\n\t}\n\t";

// The whole Go text for the table users with the columns name (TEXT) and age (INT).
inline std::string UsersGo() {
  // Update uses cnt1 and tmpSlice1 for its SET list, and cnt2 and tmpSlice2 for its WHERE part, so
  // the two clauses in one function keep separate counters. A TEXT value of "DB::NULL" is accepted
  // and sent as an empty string.
  const std::string update_set =
      "\n\tif len(string(x.Name)) > 0 || x.Name == \"DB::NULL\" {\n\t\tif cnt1 > 0 "
      "{\n\t\t\tquery += \", \"\n\t\t}\n\t\tif x.Name == \"DB::NULL\" {\n\t\t\tx.Name = "
      "\"\"\n\t\t}\n\t\tquery += \"name = ?\"\n\t\ttmpSlice1 = append(tmpSlice1, "
      "x.Name)\n\t\tcnt1++\n\t}\n\t"
      "\n\tif x.Age > 0 {\n\t\tif cnt1 > 0 {\n\t\t\tquery += \", \"\n\t\t}\n\t\tquery += "
      "\"age = ?\"\n\t\ttmpSlice1 = append(tmpSlice1, x.Age)\n\t\tcnt1++\n\t}\n\t";
  const std::string update_where =
      "\n\tif len(string(x.where.Name)) > 0 {\n\t\tif cnt2 > 0 {\n\t\t\twhereClause += \" AND "
      "\"\n\t\t}\n\t\twhereClause += \"name = ?\"\n\t\ttmpSlice2 = append(tmpSlice2, "
      "x.where.Name)\n\t\tcnt2++\n\t}\n\t"
      "\n\tif x.where.Age > 0 {\n\t\tif cnt2 > 0 {\n\t\t\twhereClause += \" AND "
      "\"\n\t\t}\n\t\twhereClause += \"age = ?\"\n\t\ttmpSlice2 = append(tmpSlice2, "
      "x.where.Age)\n\t\tcnt2++\n\t}\n\t";
  // The pairs follow the writer's order, and that order matters because Filled applies them one
  // after another over the whole text.
  return Filled({
      {"[[package]]", "users"},
      {"[[Package]]", "Users"},
      {"[[attributes]]", "  Name string `json:\"name\"`\n  Age int64 `json:\"age,string\"`\n"},
      {"[[attributes-defaults]]",
       "  Name: \"\",\n  Age: 0,\n  tablename: \"users\",\n  adhoc: \"\",\n"},
      {"[[object-string]]",
       "\tout += fmt.Sprintf(\"name: %v\", x.Name) + \"\\n\"\n"
       "\tout += fmt.Sprintf(\"age: %v\", x.Age) + \"\\n\"\n"},
      {"[[create_insert_clause]]", "INSERT INTO \" + x.tablename + \" (name, age) VALUES (?, ?)"},
      {"[[create_arguments]]", "&x.Name, &x.Age"},
      {"[[read_where_clause]]", kUsersWhere},
      {"[[read_select_clause]]", "name, age"},
      {"[[read_scan_fields]]", "&obj.Name, &obj.Age"},
      {"[[update_update_clause]]", update_set},
      {"[[update_where_clause]]", update_where},
      {"[[delete_where_clause]]", kUsersWhere},
      {"[[count_where_clause]]", kUsersWhere},
  });
}

}  // namespace tablor::golden
