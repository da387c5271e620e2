/*
 * Checks the Go source template held in source as plain text: its characters and line ends, the
 * fourteen [[...]] placeholders and how often each occurs, the code around each one, the order of
 * its opening parts and functions, its indentation, and that each locals a clause snippet names is
 * declared earlier in the same function. Lines and Occurrences are the two text helpers the tests
 * share.
 */
#include "tablor/template.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tablor {
namespace {

// getline splits on line feeds, so a final line feed adds no element; for the template, the
// leading line feed makes element 0 empty and the closing empty line becomes the last element.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each search restarts one byte after the previous hit, so overlapping matches count too; for
// example "aa" occurs twice in "aaa".
size_t Occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (auto pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(Template, IsAsciiWithLineFeedsBeginningEmptyAndEndingWithAnEmptyLine) {
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(source.front(), '\n');
  EXPECT_TRUE(source.ends_with("\n}\n\n"));
  for (char c : source) {
    // Only line feed, tab and printable ASCII pass; a carriage return or any byte of a multi-byte
    // character fails, and its code is printed.
    EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) << int(c);
  }
}

TEST(Template, HoldsTheFourteenPlaceholdersWithTheirCounts) {
  const std::map<std::string, size_t> want = {
      {"[[package]]", 5},
      {"[[Package]]", 31},
      {"[[attributes]]", 1},
      {"[[attributes-defaults]]", 1},
      {"[[object-string]]", 1},
      {"[[create_insert_clause]]", 1},
      {"[[create_arguments]]", 2},
      {"[[read_select_clause]]", 1},
      {"[[read_where_clause]]", 1},
      {"[[read_scan_fields]]", 1},
      {"[[update_update_clause]]", 1},
      {"[[update_where_clause]]", 1},
      {"[[delete_where_clause]]", 1},
      {"[[count_where_clause]]", 1},
  };
  std::map<std::string, size_t> found;
  const std::string text(source);
  // Matches two opening brackets, a run with no brackets, then two closing ones, so
  // "[][[Package]]" yields just [[Package]].
  const std::regex placeholder(R"(\[\[[^\[\]]*\]\])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it) {
    ++found[it->str()];
  }
  EXPECT_EQ(found, want);
}

TEST(Template, PlacesEachPlaceholderWhereTheWriterExpectsIt) {
  const std::pair<const char*, size_t> contexts[] = {
      {"\npackage [[package]]\n", 1},
      {"\n// [[Package]] models the table [[package]]\ntype [[Package]] struct "
       "{\n\t[[attributes]]\n\n",
       1},
      {"\treturn &[[Package]]{\n\t\t[[attributes-defaults]]\n\t}\n", 1},
      {"\tout := \"---\\n\"\n[[object-string]]\n\n\treturn out\n", 1},
      {"\tquery := \"[[create_insert_clause]]\"\n", 1},
      {"Exec(query, [[create_arguments]])\n", 2},
      {"\"SELECT [[read_select_clause]] FROM \" + x.tablename\n", 1},
      {"\tif x.where != nil {\n\t\t[[read_where_clause]]\n    }\n", 1},
      {"\t\tif err = rows.Scan([[read_scan_fields]]); err != nil {\n", 1},
      {"\n\n\t[[update_update_clause]]\n\n\twhereClause := \"\"\n", 1},
      {"\tif x.where != nil {\n\n\t\t[[update_where_clause]]\n\n\t}\n", 1},
      {"\tif x.where != nil {\n\n\t\t[[delete_where_clause]]\n\n\t}\n", 1},
      {"\tif x.where != nil {\n\n\t\t[[count_where_clause]] \n\n\t}\n", 1},
      {"\"SELECT COUNT(*) FROM \" + x.tablename\n", 1},
      // A non-empty ad hoc text is the first condition, so the snippets join theirs with " AND ".
      {"\tif x.adhoc != \"\" {\n\t\twhereClause = x.adhoc\n\t\tcnt++\n\t}\n\tif x.where != nil {\n",
       3},
      {"\tif x.adhoc != \"\" {\n\t\twhereClause = x.adhoc\n\t\tcnt2++\n\t}\n\tif x.where != nil "
       "{\n",
       1},
      {"[][[Package]], err error) {\n", 1},
      {"\t\t[[package]]s = append([[package]]s, obj)\n", 1},
      {"\t\tobj := [[Package]]{}\n", 1},
  };
  // Each context must occur exactly the given number of times, which pins both the placeholder and
  // the Go code around it.
  for (const auto& [context, count] : contexts) {
    EXPECT_EQ(Occurrences(source, context), count) << context;
  }
}

TEST(Template, OpensWithTheDedicationCommentThenPackageImportsAndErrorValue) {
  const auto lines = Lines(source);
  ASSERT_GT(lines.size(), 40u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "/*");
  EXPECT_EQ(lines[17], " */");
  for (int i = 2; i < 17; ++i) EXPECT_TRUE(lines[i].starts_with(" *")) << lines[i];
  // Three parts separated by empty comment lines: dedication, licence note, editor settings.
  EXPECT_EQ(lines[9], " *");
  EXPECT_NE(lines[10].find("UNLICENSE"), std::string::npos);
  EXPECT_EQ(lines[11], " *");
  const std::vector<std::string> vim = {" * Vim:", " * set foldmethod=marker",
                                        " * set shiftwidth=2", " * set smartcase",
                                        " * set tabstop=2"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.begin() + 17), vim);

  const char* in_order[] = {
      "\npackage [[package]]\n",
      "\nimport "
      "(\n\t\"database/sql\"\n\t\"encoding/json\"\n\t\"errors\"\n\t\"fmt\"\n\t\"strings\"\n\n",
      "\t// database drivers\n\t_ \"github.com/lib/pq\"\n\t_ \"github.com/mattn/go-sqlite3\"\n)\n",
      "\nvar errNoConnectionOrTransaction = errors.New(\"error: a database connection or "
      "transaction must be provided\")\n",
      "\n// [[Package]] models the table [[package]]\n",
  };
  // Each part is searched from one past the start of the previous match, so the parts must start
  // in this order; a missing part stops the test.
  size_t at = 0;
  for (const char* part : in_order) {
    const auto pos = source.find(part, at);
    ASSERT_NE(pos, std::string_view::npos) << part;
    at = pos + 1;
  }
}

TEST(Template, AlignsTheSevenHiddenFieldsTenCharactersAfterTheTab) {
  // Every field name is padded to ten characters after the tab, so each type starts in the same
  // column; the block must follow [[attributes]] and an empty line and close the struct.
  const char* want =
      "\t[[attributes]]\n"
      "\n"
      "\ttablename string\n"
      "\tadhoc     string\n"
      "\tdebug     bool\n"
      "\twhere     *[[Package]]\n"
      "\torder     string\n"
      "\tdb        *sql.DB\n"
      "\ttx        *sql.Tx\n"
      "}\n";
  EXPECT_EQ(Occurrences(source, want), 1u);
}

TEST(Template, DeclaresFunctionsInOrderEachAfterAnEmptyLineAndItsCommentLine) {
  const std::vector<std::string> want = {
      "New", "ToJSON", "Parse",     "String", "Tablename", "Adhoc",  "Where",  "Debug", "Order",
      "Db",  "Tx",     "FormatSQL", "Create", "Read",      "Update", "Delete", "Count"};
  const auto lines = Lines(source);
  // Matches a line starting with func and an optional receiver in parentheses, and captures the
  // function name before its opening parenthesis.
  const std::regex func(R"(^func (\([^)]*\) )?(\w+)\()");
  std::vector<std::string> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_search(lines[i], m, func)) continue;
    const std::string name = m[2];
    found.push_back(name);
    // Each match needs an empty line and the comment line "// Name ..." above it, so it cannot sit
    // at index 0 or 1.
    ASSERT_GE(i, 2u);
    EXPECT_EQ(lines[i - 1], "// " + name + " ...");
    EXPECT_EQ(lines[i - 2], "");
    // New is exempt from the receiver check; every other function must be declared on
    // *[[Package]].
    if (name != "New") {
      EXPECT_TRUE(lines[i].starts_with("func (x *[[Package]]) ")) << lines[i];
    }
  }
  EXPECT_EQ(found, want);
}

TEST(Template, IndentsWithTabsExceptTheOneClosingBraceOfReadsWhereBlock) {
  int space_indented = 0;
  for (const std::string& line : Lines(source)) {
    if (line.starts_with(" *") || line == " */") continue;  // the leading block comment
    if (line.starts_with(" ")) {
      // The one line allowed to start with a blank is the four-space closing brace after
      // [[read_where_clause]], matching the placement test's context.
      EXPECT_EQ(line, "    }");
      ++space_indented;
    }
  }
  EXPECT_EQ(space_indented, 1);
}

TEST(Template, DeclaresTheLocalsTheClauseSnippetsUse) {
  // Each where block must be preceded, within its function, by the locals its snippets name.
  const std::pair<const char*, std::vector<const char*>> blocks[] = {
      {"[[read_where_clause]]",
       {"cnt := 0", "tmpSlice := make([]interface{}, 99)", "whereClause := \"\""}},
      {"[[delete_where_clause]]",
       {"cnt := 0", "tmpSlice := make([]interface{}, 99)", "whereClause := \"\""}},
      {"[[count_where_clause]]",
       {"cnt := 0", "tmpSlice := make([]interface{}, 99)", "whereClause := \"\""}},
      {"[[update_update_clause]]",
       {"query := ", "cnt1 := 0", "cnt2 := 0", "tmpSlice1 := make([]interface{}, 50)",
        "tmpSlice2 := make([]interface{}, 50)"}},
      {"[[update_where_clause]]", {"whereClause := \"\""}},
  };
  for (const auto& [placeholder, locals] : blocks) {
    const auto at = source.find(placeholder);
    ASSERT_NE(at, std::string_view::npos);
    // The last "\nfunc " before the placeholder marks where the enclosing function starts, so each
    // local is searched only from there.
    const auto func_start = source.rfind("\nfunc ", at);
    for (const char* local : locals) {
      // An absent local yields npos, which is not less than the placeholder's position, so that
      // case fails too.
      const auto pos = source.find(local, func_start);
      EXPECT_LT(pos, at) << placeholder << ": " << local;
    }
  }
}

}  // namespace
}  // namespace tablor
