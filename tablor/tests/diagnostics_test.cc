#include "tablor/diagnostics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tablor {
namespace {

// The names are read from the template text: these are the ones a reader of it finds.
TEST(TemplateGoNames, ReadsMethodsFieldsAndTheNamesReadAndThePackageUse) {
  const GoNames& names = TemplateGoNames();
  EXPECT_EQ(names.methods,
            (std::set<std::string>{"ToJSON", "Parse", "String", "Tablename", "Adhoc", "Where",
                                   "Debug", "Order", "Db", "Tx", "FormatSQL", "Create", "Read",
                                   "Update", "Delete", "Count"}));
  EXPECT_EQ(names.hidden_fields,
            (std::set<std::string>{"tablename", "adhoc", "debug", "where", "order", "db", "tx"}));
  // Read's own locals and results, what it calls, and what the where snippets add.
  for (const char* name :
       {"x", "err", "query", "cnt", "tmpSlice", "whereClause", "args", "value", "rows", "obj",
        "append", "make", "nil", "fmt", "sql", "len", "string", "errNoConnectionOrTransaction"}) {
    EXPECT_EQ(names.read_scope.count(name), 1u) << name;
  }
  EXPECT_EQ(names.read_scope.count("Read"), 0u);
  EXPECT_EQ(names.read_scope.count("for"), 0u);
  // Package-level declarations and imports, among every other name the code uses.
  for (const char* name : {"New", "errNoConnectionOrTransaction", "sql", "json", "errors", "fmt",
                           "strings", "string", "bool", "int64", "error"}) {
    EXPECT_EQ(names.package_scope.count(name), 1u) << name;
  }
  for (const char* name : {"Count", "Read", "tablename", "pq", "go-sqlite3", "DB"}) {
    EXPECT_EQ(names.package_scope.count(name), 0u) << name;
  }
}

}  // namespace
}  // namespace tablor
