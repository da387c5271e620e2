/*
 * Tests the Go record-code writer. ToGolang fills the template placeholders from a Table, and its
 * output is compared whole against golden::UsersGo or probed for fragments. GetName and
 * ColumnToGolang are checked one column at a time. Many tests pin how names holding "column",
 * "Column" or "[[" are rewritten again by later replacements. FillClause must match
 * FillClauseNaive on crafted and random names, and MisnamingColumns must agree with the clause as
 * intended. A byte limit turns runaway growth into an error naming the columns responsible.
 */
#include "tablor/golang.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tablor/template.h"
#include "tablor/tests/golang_expected.h"

namespace tablor {
namespace {

using golden::Filled;

// The Go text of a table that fits the limit.
std::string Go(const Table& table) {
  // The error check is an EXPECT, so the caller still compares whatever text comes back.
  GolangText r = ToGolang(table);
  EXPECT_EQ(r.error, "");
  return r.text;
}

Table Users() {
  return {"users", {{"name", "TEXT", ""}, {"age", "INT", ""}}, {"name"}};
}

TEST(GetName, SpecialNamesExactlyElseTitleCase) {
  // Only the exact lowercase names id, url and uuid become all capitals. Other names get each
  // word's first letter upper-cased, where words start after a space or hyphen but not after an
  // underscore. So "2fa" and "user_id" keep their later letters, and "id " is not the special
  // name.
  const std::pair<const char*, const char*> cases[] = {
      {"id", "ID"},
      {"url", "URL"},
      {"uuid", "UUID"},
      {"Id", "Id"},
      {"URL", "URL"},
      {"uuids", "Uuids"},
      {"user_id", "User_id"},
      {"first name", "First Name"},
      {"created-at", "Created-At"},
      {"2fa", "2fa"},
      {"", ""},
      {"id ", "Id "},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(GetName({name, "TEXT", ""}), want) << name;
}

TEST(ColumnToGolang, TypeDecidesGoTypeAndTagSuffix) {
  // Only the uppercase types INT and TEXT are recognised. INT gives int64 with the ",string" JSON
  // option, and TEXT gives string. Lowercase types leave the Go type empty, hence the two spaces.
  // The third column field, even "CODE ONLY", changes nothing.
  const std::pair<Column, const char*> cases[] = {
      {{"age", "INT", "DEFAULT 0"}, "Age int64 `json:\"age,string\"`"},
      {{"name", "TEXT", ""}, "Name string `json:\"name\"`"},
      {{"id", "INT", "NOT NULL"}, "ID int64 `json:\"id,string\"`"},
      {{"count", "int", ""}, "Count  `json:\"count\"`"},
      {{"note", "text", ""}, "Note  `json:\"note\"`"},
      {{"first name", "TEXT", "CODE ONLY"}, "First Name string `json:\"first name\"`"},
  };
  for (const auto& [column, want] : cases) EXPECT_EQ(ColumnToGolang(column), want);
}

TEST(Snippets, HaveTheirExactLengths) {
  // Exact lengths guard the snippet texts, which the FillClause and misnaming results below depend
  // on.
  EXPECT_EQ(kWhereSnippets.text.size(), 172u);
  EXPECT_EQ(kWhereSnippets.other.size(), 159u);
  EXPECT_EQ(kUpdateWhereSnippets.text.size(), 176u);
  EXPECT_EQ(kUpdateWhereSnippets.other.size(), 163u);
  EXPECT_EQ(kUpdateSetSnippets.text.size(), 226u);
  EXPECT_EQ(kUpdateSetSnippets.other.size(), 136u);
}

TEST(ToGolang, FillsEveryPlaceholderForTheUsersTable) {
  EXPECT_EQ(Go(Users()), golden::UsersGo());
}

TEST(ToGolang, TableWithoutColumnsLeavesListsAndClausesEmpty) {
  // With no columns, the insert clause stops right after "(" and only the tablename and adhoc
  // defaults remain.
  const std::string want = Filled({
      {"[[package]]", "empty"},
      {"[[Package]]", "Empty"},
      {"[[attributes]]", ""},
      {"[[attributes-defaults]]", "  tablename: \"empty\",\n  adhoc: \"\",\n"},
      {"[[object-string]]", ""},
      {"[[create_insert_clause]]", "INSERT INTO \" + x.tablename + \" ("},
      {"[[create_arguments]]", ""},
      {"[[read_where_clause]]", ""},
      {"[[read_select_clause]]", ""},
      {"[[read_scan_fields]]", ""},
      {"[[update_update_clause]]", ""},
      {"[[update_where_clause]]", ""},
      {"[[delete_where_clause]]", ""},
      {"[[count_where_clause]]", ""},
  });
  EXPECT_EQ(Go({"empty", {}, {"id"}}), want);
}

TEST(ToGolang, SingleIdColumnHasNoSeparators) {
  // A single column must produce no ", " separator in the field, column or placeholder lists.
  const std::string code = Go({"things", {{"id", "INT", "NOT NULL"}}, {"id"}});
  EXPECT_EQ(code.find("ID, "), std::string::npos);
  EXPECT_EQ(code.find("id, "), std::string::npos);
  EXPECT_EQ(code.find("?, "), std::string::npos);
  EXPECT_NE(code.find("\tquery := \"INSERT INTO \" + x.tablename + \" (id) VALUES (?)\"\n"),
            std::string::npos);
  EXPECT_NE(code.find("\n\t  ID int64 `json:\"id,string\"`\n"), std::string::npos);
  EXPECT_NE(code.find("\n\t\t  ID: 0,\n"), std::string::npos);
  EXPECT_NE(code.find("Exec(query, &x.ID)\n"), std::string::npos);
  EXPECT_NE(code.find("rows.Scan(&obj.ID); err != nil {\n"), std::string::npos);
  EXPECT_NE(code.find("\tif x.where.ID > 0 {\n"), std::string::npos);
  EXPECT_NE(code.find("whereClause += \"id = ?\"\n"), std::string::npos);
  EXPECT_NE(code.find("\"SELECT id FROM \" + x.tablename\n"), std::string::npos);
}

TEST(ToGolang, UnrecognisedTypeGetsEmptyPartsAndTheNonTextSnippet) {
  // An unrecognised type gives an empty Go type and an empty default value. It takes the non-TEXT
  // snippet with its "> 0" tests, so no len(string(...)) check appears.
  const std::string code = Go({"t", {{"count", "int", ""}}, {}});
  EXPECT_NE(code.find("\n\t  Count  `json:\"count\"`\n"), std::string::npos);
  EXPECT_NE(code.find("\n\t\t  Count: ,\n"), std::string::npos);
  EXPECT_NE(code.find("\tif x.where.Count > 0 {\n"), std::string::npos);
  EXPECT_NE(code.find("\tif x.Count > 0 {\n"), std::string::npos);
  EXPECT_EQ(code.find("len(string("), std::string::npos);
}

// "CODE ONLY" is ignored: the column appears in the insert, scan, select, defaults, String output
// and update, like any other.
TEST(ToGolang, CodeOnlyColumnTakesPartLikeAnyOther) {
  Table table = Users();
  table.Columns.push_back({"greeting", "TEXT", "CODE ONLY"});
  const std::string code = Go(table);
  EXPECT_NE(code.find("(name, age, greeting) VALUES (?, ?, ?)\""), std::string::npos);
  EXPECT_NE(code.find("Exec(query, &x.Name, &x.Age, &x.Greeting)"), std::string::npos);
  EXPECT_NE(code.find("\"SELECT name, age, greeting FROM \""), std::string::npos);
  EXPECT_NE(code.find("\n  Greeting: \"\",\n"), std::string::npos);
  EXPECT_NE(code.find("fmt.Sprintf(\"greeting: %v\", x.Greeting)"), std::string::npos);
  EXPECT_NE(code.find("query += \"greeting = ?\""), std::string::npos);
}

TEST(ToGolang, TableNameIsPackageAndTitleCaseIsTypeWithoutSpecialNames) {
  // The package and the doc comment use the table name as given. The type name is title-cased
  // without the special-name rule, so "id" gives Id and the text holds no "ID" at all.
  const std::string code = Go({"id", {{"v", "INT", ""}}, {"v"}});
  EXPECT_NE(code.find("\npackage id\n"), std::string::npos);
  EXPECT_NE(code.find("\ntype Id struct {\n"), std::string::npos);
  EXPECT_NE(code.find("\n// Id models the table id\n"), std::string::npos);
  EXPECT_NE(code.find("func (x *Id) Read() (ids []Id, err error) {"), std::string::npos);
  EXPECT_EQ(code.find("ID"), std::string::npos);
}

TEST(ToGolang, ReplacementsRunInOrderOverTheWholeText) {
  // A table name holding a later placeholder is filled by that later replacement.
  const std::string code =
      Go({"[[read_select_clause]]", {{"a", "TEXT", ""}, {"b", "INT", ""}}, {}});
  EXPECT_NE(code.find("\npackage a, b\n"), std::string::npos);
  EXPECT_NE(code.find(" models the table a, b\n"), std::string::npos);
  // The title-cased name is no placeholder any more and stays as it is.
  EXPECT_NE(code.find("\ntype [[Read_select_clause]] struct {\n"), std::string::npos);
}

TEST(ToGolang, NamesHoldingColumnAreRewrittenByLaterSnippets) {
  // Each column's snippet is filled, and the whole text is then rewritten, so a name holding
  // "column" is expanded again. For sortcolumn, the field Sortcolumn becomes Sortsortcolumn. For
  // a_column followed by b, b's pass turns "column" inside a_column's code into b, giving a_b and
  // A_a_b.
  std::string code = Go({"t", {{"sortcolumn", "TEXT", ""}}, {}});
  EXPECT_NE(code.find("whereClause += \"sortcolumn = ?\""), std::string::npos);
  EXPECT_NE(code.find("len(string(x.where.Sortsortcolumn))"), std::string::npos);

  code = Go({"t", {{"a_column", "TEXT", ""}, {"b", "INT", ""}}, {}});
  const std::string first_read_condition =
      "\tif x.where != nil {\n\t\t\n\tif len(string(x.where.A_a_b)) > 0 {\n\t\tif cnt > 0 "
      "{\n\t\t\twhereClause += \" AND \"\n\t\t}\n\t\twhereClause += \"a_b = ?\"\n";
  EXPECT_NE(code.find(first_read_condition), std::string::npos);
}

TEST(ToGolang, GivesTheWholeTextWithinTheLimitAndAnErrorBeyondIt) {
  // The limit is inclusive: the exact size passes, while one byte less yields no text and an error
  // naming the limit.
  const Table users = Users();
  const std::string code = Go(users);
  GolangText r = ToGolang(users, code.size());
  EXPECT_EQ(r.text, code);
  EXPECT_EQ(r.error, "");

  r = ToGolang(users, code.size() - 1);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error, "the Go text would exceed " + std::to_string(code.size() - 1) + " bytes");
}

TEST(ToGolang, StopsNamesThatMultiplyTheTextAndNamesThem) {
  // Each "columncolumn" doubles every earlier "column" of the clause: 64 of them would need
  // more memory than exists.
  Table doubling{"t", std::vector<Column>(64, Column{"columncolumn", "TEXT", ""}), {}};
  GolangText r = ToGolang(doubling, 4 << 20);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(
      r.error,
      "the Go text would exceed 4194304 bytes; it grows with the name \"columncolumn\", which "
      "holds \"column\", \"Column\" or \"[[\", rewritten again by every later replacement");

  std::vector<Column> numbered;
  for (int i = 1; i <= 1450; ++i) numbered.push_back({"column" + std::to_string(i), "INT", ""});
  // With many offending names, the message lists the first three and counts the rest: 1450 − 3 =
  // 1447 more.
  r = ToGolang({"wide", numbered, {}}, 1 << 20);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error,
            "the Go text would exceed 1048576 bytes; it grows with the names \"column1\", "
            "\"column2\", \"column3\" and 1447 more, which hold \"column\", \"Column\" or \"[[\", "
            "rewritten again by every later replacement");

  // Placeholders in names are filled by later replacements, each multiplying the text.
  const std::string name =
      "[[read_where_clause]][[update_update_clause]][[update_where_clause]]"
      "[[delete_where_clause]][[count_where_clause]]";
  // Each of the forty names holds five later placeholders. Each of those placeholders is replaced
  // by clause text that itself contains the name again.
  Table nested{"n\n", std::vector<Column>(40, Column{name, "INT", ""}), {}};
  r = ToGolang(nested, 1 << 20);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.error, "the Go text would exceed 1048576 bytes; it grows with the name \"" + name +
                         "\", which holds \"column\", \"Column\" or \"[[\", rewritten again by "
                         "every later replacement");
}

TEST(MisnamingColumns, OnlyThoseWhoseOwnCodeAReplacementRewrites) {
  // Each row lists the indexes of the columns whose own code a later pass rewrites. A column named
  // exactly "column" that comes later writes the word back unchanged.
  const std::pair<std::vector<Column>, std::vector<size_t>> cases[] = {
      {{{"name", "TEXT", ""}, {"age", "INT", ""}}, {}},
      // The last column may hold the word: no replacement follows it.
      {{{"name", "TEXT", ""}, {"column", "INT", ""}}, {}},
      {{{"Column", "TEXT", ""}}, {}},
      // Its own replacement turns the field Sortcolumn into Sortsortcolumn.
      {{{"sortcolumn", "TEXT", ""}}, {0}},
      {{{"column", "INT", ""}, {"b", "INT", ""}}, {0}},
      {{{"a_column", "TEXT", ""}, {"sortColumn", "TEXT", ""}, {"b", "INT", ""}}, {0, 1}},
      {{{"b", "INT", ""}, {"sortColumn", "TEXT", ""}}, {}},
      {{{"column1", "TEXT", ""}, {"column2", "INT", ""}, {"column3", "INT", ""}}, {0, 1}},
      // A later "column" column puts the word back as it was.
      {{{"column", "INT", ""}, {"column", "TEXT", ""}}, {}},
      // Names that join into new words take the literal rule; every holder is blamed.
      {{{"colu", "TEXT", ""}, {"mncolumn", "INT", ""}, {"x", "INT", ""}}, {1}},
  };
  for (const auto& [columns, want] : cases) {
    EXPECT_EQ(MisnamingColumns(columns), want) << columns.front().Name;
  }
}

TEST(FillClause, AgreesWithTheWholeTextRuleOnTrickyNames) {
  // Each table is checked with all three snippet pairs. The tables cover an unknown type, empty
  // names, a 0xff byte, "x.Column", and pieces like "colum" that may join across columns.
  const std::vector<std::vector<Column>> tables = {
      {},
      {{"name", "TEXT", ""}, {"age", "INT", ""}, {"x", "weird", ""}},
      {{"column", "TEXT", ""}, {"b", "INT", ""}},
      {{"a", "INT", ""}, {"Column", "TEXT", ""}, {"c", "TEXT", ""}},
      {{"ColumnColumn", "INT", ""}, {"columncolumn", "TEXT", ""}, {"z", "INT", ""}},
      {{"my column", "TEXT", ""}, {"id", "INT", ""}, {"url", "TEXT", ""}},
      {{"colum", "TEXT", ""}, {"n", "INT", ""}, {"Colum", "TEXT", ""}},
      {{"a_column", "TEXT", ""}, {"b", "INT", ""}, {"sortcolumn", "TEXT", ""}},
      {{"", "TEXT", ""}, {"", "INT", ""}, {"column", "INT", ""}},
      {{"\xff"
        "column",
        "TEXT", ""},
       {"x.Column", "INT", ""}},
  };
  for (const auto& columns : tables) {
    for (const SnippetPair* snippets :
         {&kWhereSnippets, &kUpdateWhereSnippets, &kUpdateSetSnippets}) {
      EXPECT_EQ(FillClause(columns, *snippets), FillClauseNaive(columns, *snippets));
    }
  }
}

// The clause as meant: in each column's snippet, "Column" is its field name and "column" its name.
std::string Meant(const std::vector<Column>& columns, const SnippetPair& snippets) {
  std::string out;
  for (const Column& column : columns) {
    const std::string_view snippet = column.Type == "TEXT" ? snippets.text : snippets.other;
    for (size_t i = 0; i < snippet.size();) {
      const std::string_view word = snippet.substr(i, 6);
      if (word == "Column" || word == "column") {
        out += word == "Column" ? GetName(column) : column.Name;
        i += 6;
      } else {
        out += snippet[i++];
      }
    }
  }
  return out;
}

TEST(FillClause, AgreesWithTheWholeTextRuleOnNamesBuiltFromPiecesOfTheWords) {
  // Pieces that can join into "column" or "Column" across a replacement, among plain ones.
  const char* const pieces[] = {"column", "Column", "col", "umn", "Co", "c",  "n",     "lumn",
                                "olumn",  "x",      "id",  "_",   "C",  "mn", "colum", "o"};
  // The fixed seed makes the 8000 trials repeatable. Each trial builds 1 to 4 columns, each with 0
  // to 3 random pieces (so names may be empty), typed TEXT or INT at random.
  std::mt19937 random(10);
  for (int trial = 0; trial < 8000; ++trial) {
    std::vector<Column> columns(1 + random() % 4);
    for (Column& column : columns) {
      for (size_t k = random() % 4; k > 0; --k) column.Name += pieces[random() % std::size(pieces)];
      column.Type = random() % 2 ? "TEXT" : "INT";
    }
    bool as_meant = true;
    for (const SnippetPair* snippets :
         {&kWhereSnippets, &kUpdateWhereSnippets, &kUpdateSetSnippets}) {
      const std::string naive = FillClauseNaive(columns, *snippets);
      // ASSERT ends the test at the first disagreement; the trial number identifies the failing
      // table.
      ASSERT_EQ(FillClause(columns, *snippets), naive) << ::testing::PrintToString(trial);
      as_meant = as_meant && naive == Meant(columns, *snippets);
    }
    // No column is blamed exactly when every snippet names its own column.
    EXPECT_EQ(MisnamingColumns(columns).empty(), as_meant) << ::testing::PrintToString(trial);
  }
}

TEST(FillClause, FastPathMatchesTheWholeTextRuleOnPlainNames) {
  // None of these names holds "column", "Column" or "[[". Together with id and an empty name, they
  // must give the same text as the naive rule.
  std::vector<Column> columns;
  for (int i = 0; i < 40; ++i) {
    columns.push_back(
        {"c" + std::to_string(i) + (i % 3 ? "_x" : " y"), i % 2 ? "TEXT" : "INT", ""});
  }
  columns.push_back({"id", "INT", ""});
  columns.push_back({"", "TEXT", ""});
  for (const SnippetPair* snippets :
       {&kWhereSnippets, &kUpdateWhereSnippets, &kUpdateSetSnippets}) {
    EXPECT_EQ(FillClause(columns, *snippets), FillClauseNaive(columns, *snippets));
  }
}

}  // namespace
}  // namespace tablor
