/*
 * Checks the CREATE TABLE text built from a Table: the pieces for the name, a column and the
 * primary key, the whole statement with and without a leading DROP, and that odd names pass
 * through unchanged. Columns whose attribute is exactly CODE ONLY are left out, and the key clause
 * is written even when it has no columns.
 */
#include "tablor/sql.h"

#include <gtest/gtest.h>

namespace {

using tablor::Column;
using tablor::Drop;
using tablor::Table;
using tablor::ToSQL;

// The last of the four columns is marked CODE ONLY, so the worked example expects three column
// lines.
Table Person() {
  return Table{"person",
               {{"id", "INT", "NOT NULL"},
                {"email", "TEXT", ""},
                {"age", "INT", "DEFAULT 0"},
                {"greeting", "TEXT", "CODE ONLY"}},
               {"id"}};
}

TEST(SqlParts, NameColumnAndKeyTexts) {
  EXPECT_EQ(tablor::NameToSQL("person"), "CREATE TABLE IF NOT EXISTS person");
  EXPECT_EQ(tablor::ColumnToSQL({"age", "INT", "DEFAULT 0"}), "age INT DEFAULT 0");
  // The three parts are joined by single blanks, so an empty type and attribute leave two trailing
  // blanks.
  EXPECT_EQ(tablor::ColumnToSQL({"x", "", ""}), "x  ");
  // The key text keeps %v; ToSQL puts the table name there, as pk_person in the worked example
  // shows.
  EXPECT_EQ(tablor::KeyToSQL({"id", "email"}), "  ,CONSTRAINT pk_%v PRIMARY KEY (id, email)");
  EXPECT_EQ(tablor::KeyToSQL({}), "  ,CONSTRAINT pk_%v PRIMARY KEY ()");
}

TEST(ToSQL, WorkedExampleWithAndWithoutDrop) {
  // The first column line starts with three blanks and each later one with two blanks and a comma;
  // every statement ends with a line holding only a semicolon.
  const std::string create =
      "CREATE TABLE IF NOT EXISTS person (\n"
      "   id INT NOT NULL\n"
      "  ,email TEXT \n"
      "  ,age INT DEFAULT 0\n"
      "  ,CONSTRAINT pk_person PRIMARY KEY (id)\n"
      ")\n"
      ";\n";
  // kWrite puts a DROP TABLE statement in front of the same create text.
  EXPECT_EQ(ToSQL(Person(), Drop::kWrite), "DROP TABLE person\n;\n" + create);
  EXPECT_EQ(ToSQL(Person(), Drop::kOmit), create);
}

TEST(ToSQL, EdgeCases) {
  struct Case {
    const char* what;
    Table table;
    std::string want;
  };
  // In the left-out-first-column case the id line takes the comma form, because position 0 went to
  // the dropped column.
  const Case cases[] = {
      {"two key columns",
       {"t", {{"id", "INT", ""}}, {"id", "email"}},
       "CREATE TABLE IF NOT EXISTS t (\n   id INT \n  ,CONSTRAINT pk_t PRIMARY KEY (id, "
       "email)\n)\n;\n"},
      {"empty type and attribute leave two blanks",
       {"t", {{"id", "", ""}}, {"id"}},
       "CREATE TABLE IF NOT EXISTS t (\n   id  \n  ,CONSTRAINT pk_t PRIMARY KEY (id)\n)\n;\n"},
      {"only the exact CODE ONLY text leaves a column out",
       {"t",
        {{"a", "INT", "code only"},
         {"b", "INT", "CODE  ONLY"},
         {"c", "INT", "CODE ONLY "},
         {"d", "INT", " CODE ONLY"},
         {"e", "INT", "CODE ONLY"}},
        {"a"}},
       "CREATE TABLE IF NOT EXISTS t (\n   a INT code only\n  ,b INT CODE  ONLY\n"
       "  ,c INT CODE ONLY \n  ,d INT  CODE ONLY\n  ,CONSTRAINT pk_t PRIMARY KEY (a)\n)\n;\n"},
      {"a left-out first column still holds position 0",
       {"t", {{"x", "TEXT", "CODE ONLY"}, {"id", "INT", ""}}, {"id"}},
       "CREATE TABLE IF NOT EXISTS t (\n  ,id INT \n  ,CONSTRAINT pk_t PRIMARY KEY (id)\n)\n;\n"},
      {"no columns and no key",
       {"t", {}, {}},
       "CREATE TABLE IF NOT EXISTS t (\n  ,CONSTRAINT pk_t PRIMARY KEY ()\n)\n;\n"},
      {"only CODE ONLY columns; key names are not checked against columns",
       {"t", {{"x", "TEXT", "CODE ONLY"}}, {"x", "nosuch"}},
       "CREATE TABLE IF NOT EXISTS t (\n  ,CONSTRAINT pk_t PRIMARY KEY (x, nosuch)\n)\n;\n"},
      {"percent signs and placeholders in names stay as they are",
       {"p%v%s", {{"c%d", "T%v", "%%"}}, {"k%v", "%"}},
       "CREATE TABLE IF NOT EXISTS p%v%s (\n   c%d T%v %%\n"
       "  ,CONSTRAINT pk_p%v%s PRIMARY KEY (k%v, %)\n)\n;\n"},
      {"names are not quoted, trimmed or changed",
       {" My Table ", {{"Na\"me", "te\nxt", "\\"}}, {"Na\"me"}},
       "CREATE TABLE IF NOT EXISTS  My Table  (\n   Na\"me te\nxt \\\n"
       "  ,CONSTRAINT pk_ My Table  PRIMARY KEY (Na\"me)\n)\n;\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToSQL(c.table, Drop::kOmit), c.want) << c.what;
  }
}

// An empty name leaves nothing after DROP TABLE and CREATE TABLE IF NOT EXISTS, and the key name
// becomes the bare pk_.
TEST(ToSQL, EmptyTableNameLeavesItsPlacesEmpty) {
  EXPECT_EQ(ToSQL(Table{"", {{"id", "INT", ""}}, {"id"}}, Drop::kWrite),
            "DROP TABLE \n;\nCREATE TABLE IF NOT EXISTS  (\n   id INT \n"
            "  ,CONSTRAINT pk_ PRIMARY KEY (id)\n)\n;\n");
}

// Two calls on the same table give equal text, and the CODE ONLY column is still present
// afterwards.
TEST(ToSQL, TextDependsOnTheTableOnly) {
  Table table = Person();
  const std::string first = ToSQL(table, Drop::kWrite);
  EXPECT_EQ(ToSQL(table, Drop::kWrite), first);
  EXPECT_EQ(table.Columns.size(), 4u);  // the table is read, never changed
  EXPECT_EQ(table.Columns[3].Attr, "CODE ONLY");
}

}  // namespace
