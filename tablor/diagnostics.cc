#include "tablor/diagnostics.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "tablor/golang.h"
#include "tablor/quote.h"
#include "tablor/template.h"
#include "tablor/titlecase.h"

namespace tablor {

namespace {

constexpr std::string_view kCodeOnly = "CODE ONLY";
constexpr std::string_view kWillNotCompile = ", so the generated code will not compile";

// The words the Go language reserves; none can name a package.
const std::set<std::string, std::less<>> kGoKeywords = {
    "break",  "case",        "chan", "const",   "continue", "default", "defer",
    "else",   "fallthrough", "for",  "func",    "go",       "goto",    "if",
    "import", "interface",   "map",  "package", "range",    "return",  "select",
    "struct", "switch",      "type", "var"};

// A Go identifier: a letter or underscore, then letters, digits and underscores, where letters
// and digits are those of Unicode.
bool IsGoIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const bool first = i == 0;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
    const bool letter = c == '_' || (U_GET_GC_MASK(c) & (U_GC_L_MASK)) != 0;
    const bool digit = u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
    if (!letter && !(digit && !first)) return false;
  }
  return true;
}

// One token of Go text; comments are dropped and literals kept whole.
struct Token {
  std::string_view text;
  bool identifier = false;
  bool after_dot = false;   // a selector or qualified name: x.name
  bool line_start = false;  // first token on its line
  int depth = 0;            // braces open before it
};

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  bool line_start = true;
  int depth = 0;
  auto is_word = [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (s.substr(i, 2) == "//") {
      i = std::min(s.size(), s.find('\n', i));
      continue;
    }
    if (s.substr(i, 2) == "/*") {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    size_t end = i + 1;
    if (c == '"' || c == '\'' || c == '`') {
      while (end < s.size() && s[end] != c) end += c != '`' && s[end] == '\\' ? 2 : 1;
      end = std::min(s.size(), end + 1);
    } else if (s.substr(i, 2) == "[[" && s.find("]]", i) != std::string_view::npos) {
      end = s.find("]]", i) + 2;  // a placeholder of the template
    } else if (is_word(c)) {
      while (end < s.size() && is_word(s[end])) ++end;
    }
    Token token;
    token.text = s.substr(i, end - i);
    token.identifier = is_word(c) && !(c >= '0' && c <= '9');
    token.after_dot = !tokens.empty() && tokens.back().text == ".";
    token.line_start = line_start;
    if (c == '}') --depth;
    token.depth = depth;
    if (c == '{') ++depth;
    tokens.push_back(token);
    line_start = false;
    i = end;
  }
  return tokens;
}

// Identifiers used in `text` other than after a dot.
void AddPlainNames(std::string_view text, std::set<std::string>& names) {
  for (const Token& token : Tokenize(text)) {
    if (token.identifier && !token.after_dot) names.emplace(token.text);
  }
}

GoNames ReadGoNames() {
  GoNames names;
  const std::vector<Token> tokens = Tokenize(source);
  // The clause snippets land inside the functions that hold their placeholders.
  const std::map<std::string_view, const SnippetPair*> clauses = {
      {"[[read_where_clause]]", &kWhereSnippets},
      {"[[delete_where_clause]]", &kWhereSnippets},
      {"[[count_where_clause]]", &kWhereSnippets},
      {"[[update_update_clause]]", &kUpdateSetSnippets},
      {"[[update_where_clause]]", &kUpdateWhereSnippets},
  };
  auto top_level = [&](size_t k) {
    const std::string_view t = tokens[k].text;
    return tokens[k].depth == 0 && tokens[k].line_start &&
           (t == "func" || t == "var" || t == "const" || t == "type" || t == "import" ||
            t == "package");
  };
  for (size_t k = 0; k < tokens.size();) {
    size_t end = k + 1;
    while (end < tokens.size() && !top_level(end)) ++end;
    const std::string_view keyword = tokens[k].text;
    if (keyword == "func") {
      // The declared name follows "func" or the receiver's closing parenthesis.
      size_t at = k + 1;
      const bool method = at < end && tokens[at].text == "(";
      if (method) {
        while (at < end && tokens[at].text != ")") ++at;
        ++at;
      }
      const std::string name(at < end ? tokens[at].text : "");
      (method ? names.methods : names.package_scope).insert(name);
      std::set<std::string> scope;
      for (size_t t = k + 1; t < end; ++t) {
        if (t == at) continue;
        if (tokens[t].identifier && !tokens[t].after_dot) scope.emplace(tokens[t].text);
        const auto clause = clauses.find(tokens[t].text);
        if (clause != clauses.end()) {
          AddPlainNames(clause->second->text, scope);
          AddPlainNames(clause->second->other, scope);
        }
      }
      if (method && name == "Read") names.read_scope = scope;
      names.package_scope.insert(scope.begin(), scope.end());
    } else if (keyword == "var" || keyword == "const") {
      for (size_t t = k + 1; t < end; ++t) {
        if (tokens[t].identifier && !tokens[t].after_dot)
          names.package_scope.emplace(tokens[t].text);
      }
    } else if (keyword == "import") {
      for (size_t t = k + 1; t < end; ++t) {
        const std::string_view path = tokens[t].text;
        if (path.empty() || path.front() != '"') continue;
        if (tokens[t - 1].identifier) {
          if (tokens[t - 1].text != "_") names.package_scope.emplace(tokens[t - 1].text);
          continue;
        }
        const std::string_view inner = path.substr(1, path.size() - 2);
        names.package_scope.emplace(inner.substr(inner.rfind('/') + 1));
      }
    } else if (keyword == "type") {
      // Field names open the lines inside the structure's braces; the column fields are a
      // placeholder.
      for (size_t t = k + 1; t < end; ++t) {
        if (tokens[t].depth == 1 && tokens[t].line_start && tokens[t].identifier) {
          names.hidden_fields.emplace(tokens[t].text);
        } else if (tokens[t].identifier && !tokens[t].after_dot) {
          names.package_scope.emplace(tokens[t].text);
        }
      }
    }
    k = end;
  }
  for (const std::string& field : names.hidden_fields) names.package_scope.erase(field);
  for (const std::string& keyword : kGoKeywords) {
    names.read_scope.erase(keyword);
    names.package_scope.erase(keyword);
  }
  return names;
}

// Collects the warning lines of one table.
class Findings {
 public:
  Findings(const Table& table, size_t position)
      : table_(table),
        head_("tablor: warning: table " + std::to_string(position) + " " + QuoteText(table.Name)) {}

  void Table(const std::string& message) { out_ += head_ + ": " + message + "\n"; }
  void Column(size_t index, const std::string& message) {
    out_ += head_ + ", column " + std::to_string(index + 1) + " " +
            QuoteText(table_.Columns[index].Name) + ": " + message + "\n";
  }
  std::string Take() { return std::move(out_); }

 private:
  const tablor::Table& table_;
  std::string head_;
  std::string out_;
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

void CheckSQL(const Table& table, Findings& findings) {
  const std::vector<Column>& columns = table.Columns;
  if (table.Name.empty()) {
    findings.Table(
        "has no name, so the database will reject the SQL script; give the table a name");
  }
  const bool any_written = std::any_of(columns.begin(), columns.end(), [](const Column& column) {
    return column.Attr != kCodeOnly;
  });
  if (!any_written) {
    findings.Table(
        std::string(columns.empty() ? "has no columns" : "has only \"CODE ONLY\" columns") +
        ", so the database will reject CREATE TABLE; add a column that is written to "
        "the table");
  }
  if (table.Key.empty()) {
    findings.Table(
        "has no key, so the database will reject PRIMARY KEY (); name at least one key column");
  }
  for (const std::string& key : table.Key) {
    // Unquoted SQL names match without regard to ASCII letter case.
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const Column& c) {
      return EqualsIgnoringAsciiCase(c.Name, key);
    });
    if (column == columns.end()) {
      findings.Table("key " + QuoteText(key) +
                     " names no column of the table, so the database will reject PRIMARY KEY; "
                     "name a column of the table");
    } else if (column->Attr == kCodeOnly) {
      findings.Table("key " + QuoteText(key) +
                     " names a \"CODE ONLY\" column, which is not in the SQL table, so the "
                     "database will reject PRIMARY KEY; name a column that is written to the "
                     "table");
    }
  }
  if (any_written && columns.front().Attr == kCodeOnly) {
    findings.Column(0,
                    "is \"CODE ONLY\" but listed first, so the column list of CREATE TABLE begins "
                    "with a comma and the database will reject it; list a column that is written "
                    "to the table first");
  }
}

std::string_view TriggerWord(std::string_view text) {
  if (text.find("column") != std::string_view::npos) return "\"column\"";
  if (text.find("Column") != std::string_view::npos) return "\"Column\"";
  return "";
}

void CheckGolang(const Table& table, Findings& findings) {
  const GoNames& go = TemplateGoNames();
  const std::string& name = table.Name;
  if (!IsGoIdentifier(name)) {
    findings.Table(
        "the name is not a Go identifier, so the package clause will not compile; use letters, "
        "digits and underscores, starting with a letter");
  } else if (name == "_") {
    findings.Table("the name is the blank identifier, which cannot name a package" +
                   std::string(kWillNotCompile) + "; rename the table");
  } else if (kGoKeywords.count(name) != 0) {
    findings.Table("the name is a Go keyword, which cannot name a package" +
                   std::string(kWillNotCompile) + "; rename the table");
  } else if (name == "main") {
    findings.Table(
        "the name makes the generated package a program, which other code cannot import; "
        "rename the table");
  } else {
    if (go.read_scope.count(name + "s") != 0) {
      findings.Table("the name makes Read's result " + QuoteText(name + "s") +
                     ", a name Read already uses" + std::string(kWillNotCompile) +
                     "; rename the table");
    }
    const std::string type = TitleCase(name);
    if (go.package_scope.count(type) != 0) {
      findings.Table("the name makes the record type " + QuoteText(type) +
                     ", a name the package already uses" + std::string(kWillNotCompile) +
                     "; rename the table");
    }
  }

  const std::vector<Column>& columns = table.Columns;
  const std::vector<size_t> misnaming = MisnamingColumns(columns);
  std::map<std::string, size_t> first_with_field;
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    if (column.Type != "TEXT" && column.Type != "INT") {
      findings.Column(i, "type " + QuoteText(column.Type) + " has no Go type" +
                             std::string(kWillNotCompile) + "; use TEXT or INT");
    }
    const std::string field = GetName(column);
    if (!IsGoIdentifier(field)) {
      findings.Column(i, "field name " + QuoteText(field) + " is not a Go identifier" +
                             std::string(kWillNotCompile) +
                             "; use letters, digits and underscores, starting with a letter");
    } else if (field == "_") {
      findings.Column(i, "field name \"_\" is the blank identifier, which code cannot refer to" +
                             std::string(kWillNotCompile) + "; rename the column");
    } else if (go.methods.count(field) != 0 || go.hidden_fields.count(field) != 0) {
      findings.Column(i, "field name " + QuoteText(field) + " is also the name of a " +
                             (go.methods.count(field) != 0 ? "method" : "hidden field") +
                             " of the record" + std::string(kWillNotCompile) +
                             "; rename the column");
    }
    const auto [earlier, first] = first_with_field.emplace(field, i);
    if (!first) {
      findings.Column(i, "field name " + QuoteText(field) + " is also the field name of column " +
                             std::to_string(earlier->second + 1) + " " +
                             QuoteText(columns[earlier->second].Name) +
                             std::string(kWillNotCompile) + "; rename one of them");
    }
    if (std::binary_search(misnaming.begin(), misnaming.end(), i)) {
      std::string_view word = TriggerWord(column.Name);
      if (word.empty()) word = TriggerWord(field);
      findings.Column(i, "the name holds " + std::string(word) +
                             ", which the code writer's replacements rewrite in this column's "
                             "where and update code, so that code will not compile or will use "
                             "the wrong column; rename the column");
    }
    if (column.Attr == kCodeOnly) {
      findings.Column(i,
                      "attribute \"CODE ONLY\" leaves the column out of the SQL table, but Create "
                      "and Read still write and read it, so they fail at run time; remove the "
                      "attribute or the column");
    }
  }
}

}  // namespace

const GoNames& TemplateGoNames() {
  static const GoNames names = ReadGoNames();
  return names;
}

std::string Warnings(const Table& table, size_t position, const std::vector<Check>& checks) {
  Findings findings(table, position);
  if (std::find(checks.begin(), checks.end(), Check::kSQL) != checks.end()) {
    CheckSQL(table, findings);
  }
  if (std::find(checks.begin(), checks.end(), Check::kGolang) != checks.end()) {
    CheckGolang(table, findings);
  }
  return findings.Take();
}

}  // namespace tablor
