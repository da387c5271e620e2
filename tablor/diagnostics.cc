#include "tablor/diagnostics.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "tablor/golang.h"
#include "tablor/quote.h"
#include "tablor/sql_reserved.h"
#include "tablor/template.h"
#include "tablor/titlecase.h"

namespace tablor {

namespace {

constexpr std::string_view kCodeOnly = "CODE ONLY";

// The words the Go language reserves; none can name a package.
const std::set<std::string, std::less<>> kGoKeywords = {
    "break",  "case",        "chan", "const",   "continue", "default", "defer",
    "else",   "fallthrough", "for",  "func",    "go",       "goto",    "if",
    "import", "interface",   "map",  "package", "range",    "return",  "select",
    "struct", "switch",      "type", "var"};

// The Unicode version of the Go toolchains this check serves: Go before 1.21 knows Unicode 13.
constexpr int kGoUnicodeMajor = 13;

// The character `c` for a message: a visible ASCII character in quotes ("-"), any other as its
// code point and Unicode name (U+0301 COMBINING ACUTE ACCENT).
std::string DescribeCharacter(UChar32 c) {
  if (c > 0x20 && c < 0x7f) return QuoteText(std::string(1, static_cast<char>(c)));
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  char name[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0) return code;
  return std::string(code) + " " + std::string(name, static_cast<size_t>(length));
}

// The Unicode version (major number) in which `c` was assigned.
int UnicodeAge(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return age[0];
}

// What keeps a text from being a Go identifier, as Go before 1.21 reads it.
struct GoNameFault {
  enum class Kind { kNone, kEmpty, kDigitFirst, kNewLetter, kOther };
  Kind kind = Kind::kNone;
  UChar32 character = 0;  // the offending character, for kNewLetter and kOther
};

// A Go identifier: a letter or underscore, then letters, digits and underscores, where letters
// and digits are those of Unicode 13.
GoNameFault FindGoNameFault(std::string_view text) {
  using Kind = GoNameFault::Kind;
  if (text.empty()) return {Kind::kEmpty};
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const bool first = i == 0;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return {Kind::kOther, 0xFFFD};
    const bool letter = c == '_' || (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
    const bool digit = u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
    if (digit && first) return {Kind::kDigitFirst, c};
    if (!letter && !digit) return {Kind::kOther, c};
    if (UnicodeAge(c) > kGoUnicodeMajor) return {Kind::kNewLetter, c};
  }
  return {};
}

// `text` in Unicode normalization form C, or empty when ICU cannot make it.
std::string Composed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  std::u16string wide(text.size() + 1, u'\0');
  int32_t wide_length = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  std::u16string normal(static_cast<size_t>(wide_length) + 1, u'\0');
  const int32_t normal_length = unorm2_normalize(nfc, wide.data(), wide_length, normal.data(),
                                                 static_cast<int32_t>(normal.size()), &status);
  if (U_FAILURE(status)) return {};
  std::string out(static_cast<size_t>(normal_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, normal.data(),
              normal_length, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(out_length));
  return out;
}

// Why `name` cannot be a Go name, as the clause after "the name" or "field name ...", ending in
// what to do instead; empty when it can.
std::string GoNameProblem(std::string_view name) {
  using Kind = GoNameFault::Kind;
  const GoNameFault fault = FindGoNameFault(name);
  switch (fault.kind) {
    case Kind::kNone:
      return {};
    case Kind::kEmpty:
      return "is empty, so go build fails; give it a name";
    case Kind::kDigitFirst:
      return "starts with a digit, which Go does not accept in a name, so go build fails; start "
             "it with a letter";
    case Kind::kNewLetter:
      return "holds " + DescribeCharacter(fault.character) + ", new in Unicode " +
             std::to_string(UnicodeAge(fault.character)) +
             ", which Go before 1.21 rejects in a name, so go build fails; use older letters";
    case Kind::kOther:
      break;
  }
  std::string advice = "use letters, digits and \"_\"";
  if ((U_GET_GC_MASK(fault.character) & U_GC_M_MASK) != 0) {
    const std::string composed = Composed(name);
    if (composed != name && FindGoNameFault(composed).kind == Kind::kNone) {
      advice = "use the composed form " + QuoteText(composed);
    }
  }
  return "holds " + DescribeCharacter(fault.character) +
         ", which Go does not accept in a name, so go build fails; " + advice;
}

// Whether Go counts a field named `field` (a Go identifier) as exported: its first letter is a
// capital (Unicode category Lu).
bool IsExported(std::string_view field) {
  const auto* s = reinterpret_cast<const uint8_t*>(field.data());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(field.size()), c);
  return c >= 0 && u_charType(c) == U_UPPERCASE_LETTER;
}

// `text` without the blanks and tabs at its start and, with `both_ends`, at its end: Go reads
// them as space between tokens.
std::string_view TrimGoBlanks(std::string_view text, bool both_ends) {
  const size_t start = std::min(text.size(), text.find_first_not_of(" \t"));
  text.remove_prefix(start);
  if (both_ends) text = text.substr(0, text.find_last_not_of(" \t") + 1);
  return text;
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

// SQL's space between words.
constexpr std::string_view kSQLBlanks = " \t\n\r\f";

// The longest name PostgreSQL keeps, in bytes; it cuts longer ones.
constexpr size_t kPostgreSQLNameBytes = 63;

// `text` without SQL blanks at either end: the databases read them as space between words.
std::string_view TrimSQLBlanks(std::string_view text) {
  const size_t start = std::min(text.size(), text.find_first_not_of(kSQLBlanks));
  text.remove_prefix(start);
  return text.substr(0, text.find_last_not_of(kSQLBlanks) + 1);
}

// The name SQLite (`postgres` false) or PostgreSQL compares when it meets `name` unquoted: ASCII
// letters in lower case and, for PostgreSQL, cut to 63 bytes at a character boundary.
std::string FoldSQLName(std::string_view name, bool postgres) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (postgres && out.size() > kPostgreSQLNameBytes) {
    size_t cut = kPostgreSQLNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

template <size_t N>
bool Lists(const std::string_view (&words)[N], std::string_view folded) {
  return std::find(std::begin(words), std::end(words), folded) != std::end(words);
}

// Where a name stands in the script; SQLite refuses some words in some places only.
enum class Place { kTable, kColumn };

// Why SQLite or PostgreSQL refuses `name` (already trimmed) at `place`, as a clause that names
// the database ("PostgreSQL reserves \"user\", so it refuses it as a table name"); empty when
// both accept it.
std::string SQLNameProblem(std::string_view name, Place place) {
  const std::string_view both = "SQLite and PostgreSQL";
  if (name.empty()) return std::string("the name is empty, which ") + both.data() + " refuse";
  // Both read letters, digits, "_", "$" and every byte of a non-ASCII character as a name.
  auto name_byte = [](unsigned char c, bool first) {
    return c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (!first && ((c >= '0' && c <= '9') || c == '$'));
  };
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (name_byte(s[at], at == 0)) continue;
    if (at == 0 && ((c >= '0' && c <= '9') || c == '$')) {
      return "the name starts with " + DescribeCharacter(c) + ", which " + both.data() +
             " do not accept at the start of a name";
    }
    return "the name holds " + DescribeCharacter(c) + ", which " + both.data() +
           " do not accept in a name";
  }
  const std::string folded = FoldSQLName(name, false);
  const bool sqlite = Lists(kSQLiteReserved, folded) ||
                      (place == Place::kTable && Lists(kSQLiteReservedForTable, folded));
  const bool postgres = Lists(kPostgreSQLReserved, folded);
  if (sqlite || postgres) {
    const std::string who = sqlite && postgres ? "SQLite and PostgreSQL reserve"
                            : sqlite           ? "SQLite reserves"
                                               : "PostgreSQL reserves";
    const char* as = place == Place::kTable ? "a table name" : "a column name";
    return who + " " + QuoteText(name) + ", so " +
           (sqlite && postgres ? "they refuse" : "it refuses") + " it as " + as;
  }
  return {};
}

// The findings about this table's name against the other tables of the description.
void CheckOtherTables(std::string_view table_name, size_t position, const TableNames& names,
                      Findings& findings) {
  std::vector<size_t> same = names.SameName(position, false);
  const bool cut = same.empty();
  if (cut) same = names.SameName(position, true);
  if (!same.empty()) {
    std::string others;
    for (size_t k = 0; k < same.size(); ++k) {
      others += std::string(k == 0                 ? ""
                            : k + 1 == same.size() ? " and "
                                                   : ", ") +
                "table " + std::to_string(same[k]) + " " + QuoteText(names.Name(same[k]));
    }
    findings.Table(std::string(cut ? "PostgreSQL cuts names to 63 bytes"
                                   : "SQLite and PostgreSQL ignore letter case in names") +
                   ", so this table has the name of " + others + ", and " +
                   (cut ? "PostgreSQL keeps" : "they keep") +
                   " only one definition; rename the tables apart");
  }
  const std::string constraint = "pk_" + std::string(table_name);
  for (const auto& [other, clash] : names.ConstraintClashes(position)) {
    const std::string that = "table " + std::to_string(other) + " " + QuoteText(names.Name(other));
    const std::string theirs = "pk_" + std::string(TrimSQLBlanks(names.Name(other)));
    switch (clash) {
      case TableNames::Clash::kTableNamesConstraint:
        findings.Table("PostgreSQL names the key constraint of this table " +
                       QuoteText(constraint) + ", which is the name of " + that +
                       ", so one of the two CREATE TABLE statements fails; rename one of them");
        break;
      case TableNames::Clash::kConstraintNamesTable:
        findings.Table("PostgreSQL names the key constraint of " + that + " " + QuoteText(theirs) +
                       ", which is the name of this table, so one of the two CREATE TABLE "
                       "statements fails; rename one of them");
        break;
      case TableNames::Clash::kSameConstraint:
        findings.Table("PostgreSQL cuts the key constraint names " + QuoteText(constraint) +
                       " of this table and " + QuoteText(theirs) + " of " + that +
                       " to the same 63 bytes, so one of the two CREATE TABLE statements "
                       "fails; shorten one of the table names");
        break;
    }
  }
}

void CheckSQL(const Table& table, size_t position, const TableNames& names, Findings& findings) {
  const std::vector<Column>& columns = table.Columns;
  const std::string_view table_name = TrimSQLBlanks(table.Name);
  // Leading blanks would part "pk_" from the name in the key constraint.
  const std::string_view plain_name =
      table.Name.find_first_not_of(kSQLBlanks) == 0 ? table_name : table.Name;
  if (const std::string problem = SQLNameProblem(plain_name, Place::kTable); !problem.empty()) {
    findings.Table(problem + "; rename the table");
  } else if (FoldSQLName(table_name, false).rfind("sqlite_", 0) == 0) {
    findings.Table(
        "SQLite keeps names that start with \"sqlite_\" for itself, so it refuses the table; "
        "rename the table");
  }
  CheckOtherTables(table_name, position, names, findings);
  const bool any_written = std::any_of(columns.begin(), columns.end(), [](const Column& column) {
    return column.Attr != kCodeOnly;
  });
  if (!any_written) {
    findings.Table(
        std::string(columns.empty() ? "has no columns" : "has only \"CODE ONLY\" columns") +
        ", so SQLite and PostgreSQL refuse CREATE TABLE; add a column that is written to the "
        "table");
  }
  if (table.Key.empty()) {
    findings.Table(
        "has no key, so SQLite and PostgreSQL refuse PRIMARY KEY (); name at least one key "
        "column");
  }
  std::set<std::string> keys_seen;  // PostgreSQL's name of each key column
  for (const std::string& key_text : table.Key) {
    const std::string_view key = TrimSQLBlanks(key_text);
    // Unquoted SQL names match without regard to ASCII letter case.
    const std::string folded = FoldSQLName(key, false);
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const Column& c) {
      return FoldSQLName(TrimSQLBlanks(c.Name), false) == folded;
    });
    if (column == columns.end()) {
      findings.Table("key " + QuoteText(key_text) +
                     " names no column of the table, so SQLite and PostgreSQL refuse PRIMARY "
                     "KEY; name a column of the table");
    } else if (column->Attr == kCodeOnly) {
      findings.Table("key " + QuoteText(key_text) +
                     " names a \"CODE ONLY\" column, which is not in the SQL table, so SQLite and "
                     "PostgreSQL refuse PRIMARY KEY; name a column that is written to the table");
    } else if (Lists(kSQLiteReservedInKey, folded)) {
      // The column's own check speaks for the words refused everywhere.
      findings.Table("SQLite reserves " + QuoteText(key) +
                     ", so it refuses it as a key column; rename the column");
    }
    if (!keys_seen.insert(FoldSQLName(key, true)).second) {
      findings.Table("key " + QuoteText(key_text) +
                     " names a key column a second time, which PostgreSQL refuses; name each "
                     "key column once");
    }
  }
  if (any_written && columns.front().Attr == kCodeOnly) {
    findings.Column(0,
                    "is \"CODE ONLY\" but listed first, so the column list of CREATE TABLE starts "
                    "with a comma, which SQLite and PostgreSQL refuse; list a column that is "
                    "written to the table first");
  }
  std::map<std::string, size_t> sqlite_seen, postgres_seen;
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    if (column.Attr == kCodeOnly) continue;
    const std::string_view name = TrimSQLBlanks(column.Name);
    if (const std::string problem = SQLNameProblem(name, Place::kColumn); !problem.empty()) {
      findings.Column(i, problem + "; rename the column");
    }
    const std::string folded = FoldSQLName(name, false);
    if (Lists(kPostgreSQLSystemColumns, folded)) {
      findings.Column(i, "PostgreSQL keeps the name " + QuoteText(folded) +
                             " for a system column, so it refuses it; rename the column");
    }
    const auto [sqlite_earlier, sqlite_first] = sqlite_seen.emplace(folded, i);
    const auto [postgres_earlier, postgres_first] =
        postgres_seen.emplace(FoldSQLName(name, true), i);
    if (!sqlite_first) {
      findings.Column(i, "the name is also that of column " +
                             std::to_string(sqlite_earlier->second + 1) + " " +
                             QuoteText(columns[sqlite_earlier->second].Name) +
                             " to SQLite and PostgreSQL, which ignore letter case, so they refuse "
                             "the table; rename one of them");
    } else if (!postgres_first) {
      findings.Column(i, "the name is also that of column " +
                             std::to_string(postgres_earlier->second + 1) + " " +
                             QuoteText(columns[postgres_earlier->second].Name) +
                             " once PostgreSQL cuts names to 63 bytes, so PostgreSQL refuses the "
                             "table; shorten one of them");
    }
    if (TrimSQLBlanks(column.Type).empty()) {
      // A type may stand in the attribute text; a constraint word there means there is none.
      const std::string attr = FoldSQLName(TrimSQLBlanks(column.Attr), false);
      const std::string first_word = attr.substr(0, attr.find_first_of(kSQLBlanks));
      static const std::set<std::string, std::less<>> kConstraintWords = {
          "",      "not",        "null",       "default", "primary",  "unique",
          "check", "references", "constraint", "collate", "generated"};
      if (kConstraintWords.count(first_word) != 0) {
        findings.Column(i,
                        "has no type, which PostgreSQL refuses; give it a type such as TEXT or "
                        "INT");
      }
    }
  }
}

std::string_view TriggerWord(std::string_view text) {
  if (text.find("column") != std::string_view::npos) return "\"column\"";
  if (text.find("Column") != std::string_view::npos) return "\"Column\"";
  return "";
}

// What a placeholder of column `i`'s where and update code becomes ("Column" for its field,
// "column" for its name): the writer replaces every "Column" by a column's field name and then
// every "column" by its name, for column i and each later one. Empty once longer than
// `longest`, which the caller takes far above every name of the table.
std::string Rewritten(std::string text, const std::vector<Column>& columns, size_t i,
                      size_t longest) {
  auto replace = [&](std::string_view word, const std::string& by) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
      text.replace(at, word.size(), by);
      at += by.size();
      if (text.size() > longest) return false;
    }
    return true;
  };
  for (size_t j = i; j < columns.size(); ++j) {
    if (!replace("Column", GetName(columns[j])) || !replace("column", columns[j].Name)) return {};
  }
  return text;
}

// The finding for column `i`, whose where and update code does not name its own field and
// column: whether go build fails on it, or what it uses instead.
std::string MisnamingFinding(const std::vector<Column>& columns, size_t i) {
  const Column& column = columns[i];
  size_t longest = size_t{1} << 16;
  for (const Column& c : columns) {
    longest = std::max({longest, 4 * c.Name.size(), 4 * GetName(c).size()});
  }
  const std::string field = Rewritten("Column", columns, i, longest);
  const std::string name = Rewritten("column", columns, i, longest);
  // The code compiles when the field it refers to exists with the type the snippet expects: a
  // string for a TEXT column (the record's hidden string fields count), an int64 otherwise.
  bool compiles = false;
  for (const Column& c : columns) {
    if (GetName(c) == field) compiles = (c.Type == "TEXT") == (column.Type == "TEXT");
  }
  if (column.Type == "TEXT" && (field == "tablename" || field == "adhoc" || field == "order")) {
    compiles = true;
  }
  std::string_view word = TriggerWord(column.Name);
  if (word.empty()) word = TriggerWord(GetName(column));
  const std::string what = "the code writer replaces " + std::string(word) +
                           " in the where and update code of Read, Update, Delete and Count";
  const std::string rename = "; rename the column to a name without " + std::string(word);
  if (!compiles) {
    return what + ", which then refers to the field " +
           (field.empty() ? std::string("of a name too long to show") : QuoteText(field)) +
           ", so go build fails" + rename;
  }
  return what + ", so they use the column " + QuoteText(name) + " and the field " +
         QuoteText(field) + " where " + QuoteText(column.Name) + " and " +
         QuoteText(GetName(column)) + " are meant" + rename;
}

void CheckGolang(const Table& table, Findings& findings) {
  const GoNames& go = TemplateGoNames();
  // Go reads blanks before the package name as space; blanks after it would part Read's result.
  const std::string name(TrimGoBlanks(table.Name, false));
  if (const std::string problem = GoNameProblem(name); !problem.empty()) {
    findings.Table("the name " + problem);
  } else if (name == "_") {
    findings.Table(
        "the name is the blank identifier, which cannot name a package, so go build "
        "fails; rename the table");
  } else if (kGoKeywords.count(name) != 0) {
    findings.Table(
        "the name is a Go keyword, which cannot name a package, so go build fails; "
        "rename the table");
  } else if (name == "main") {
    findings.Table(
        "a table named main makes a package main without a func main, so go build "
        "fails; rename the table");
  } else {
    if (go.read_scope.count(name + "s") != 0) {
      findings.Table("the name makes Read's result " + QuoteText(name + "s") +
                     ", a name Read already uses, so go build fails; rename the table");
    }
    const std::string type = TitleCase(name);
    if (go.package_scope.count(type) != 0) {
      findings.Table("the name makes the record type " + QuoteText(type) +
                     ", a name the package already uses, so go build fails; rename the table");
    }
  }

  const std::vector<Column>& columns = table.Columns;
  const std::vector<size_t> misnaming = MisnamingColumns(columns);
  std::map<std::string, size_t> first_with_field;
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    if (column.Type != "TEXT" && column.Type != "INT") {
      findings.Column(i, "type " + QuoteText(column.Type) +
                             " has no Go type, so go build fails; use TEXT or INT");
    }
    // Go reads blanks around the field name as space.
    const std::string full_field = GetName(column);
    const std::string field(TrimGoBlanks(full_field, true));
    if (const std::string problem = GoNameProblem(field); !problem.empty()) {
      findings.Column(i, "field name " + QuoteText(full_field) + " " + problem);
    } else if (field == "_") {
      findings.Column(i,
                      "field name \"_\" is the blank identifier, which code cannot refer to, "
                      "so go build fails; rename the column");
    } else if (go.methods.count(field) != 0 || go.hidden_fields.count(field) != 0) {
      findings.Column(i, "field name " + QuoteText(field) + " is also the name of a " +
                             (go.methods.count(field) != 0 ? "method" : "hidden field") +
                             " of the record, so go build fails; rename the column");
    } else if (!IsExported(field)) {
      findings.Column(i, "field name " + QuoteText(field) +
                             " does not start with a capital letter, so ToJSON and Parse skip "
                             "the column and go vet fails; start the name with a letter that "
                             "has a capital form");
    }
    const auto [earlier, first] = first_with_field.emplace(field, i);
    if (!first) {
      findings.Column(i, "field name " + QuoteText(field) + " is also the field name of column " +
                             std::to_string(earlier->second + 1) + " " +
                             QuoteText(columns[earlier->second].Name) +
                             ", so go build fails; rename one of them");
    }
    if (std::binary_search(misnaming.begin(), misnaming.end(), i)) {
      findings.Column(i, MisnamingFinding(columns, i));
    }
    if (column.Attr == kCodeOnly) {
      findings.Column(i,
                      "attribute \"CODE ONLY\" leaves the column out of the SQL table, but Create "
                      "and Read still write and read it, so they fail at run time; remove the "
                      "attribute or the column");
    }
  }
}

// The number of single-character edits that turn `a` into `b`, bytewise.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const GoNames& TemplateGoNames() {
  static const GoNames names = ReadGoNames();
  return names;
}

TableNames::TableNames(std::vector<std::string> names) : names_(std::move(names)) {
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string_view name = TrimSQLBlanks(names_[i]);
    sqlite_.emplace(FoldSQLName(name, false), i + 1);
    postgres_.emplace(FoldSQLName(name, true), i + 1);
    constraints_.emplace(FoldSQLName("pk_" + std::string(name), true), i + 1);
  }
}

std::vector<size_t> TableNames::SameName(size_t position, bool postgres) const {
  const std::multimap<std::string, size_t>& index = postgres ? postgres_ : sqlite_;
  const auto [begin, end] = index.equal_range(FoldSQLName(TrimSQLBlanks(Name(position)), postgres));
  std::vector<size_t> out;
  for (auto it = begin; it != end; ++it) {
    if (it->second != position) out.push_back(it->second);
  }
  return out;
}

std::vector<std::pair<size_t, TableNames::Clash>> TableNames::ConstraintClashes(
    size_t position) const {
  const std::string_view name = TrimSQLBlanks(Name(position));
  const std::string constraint = FoldSQLName("pk_" + std::string(name), true);
  const std::vector<size_t> same = SameName(position, true);
  std::vector<std::pair<size_t, Clash>> out;
  for (const auto& [index, key, clash] :
       {std::tuple(&postgres_, constraint, Clash::kTableNamesConstraint),
        std::tuple(&constraints_, FoldSQLName(name, true), Clash::kConstraintNamesTable),
        std::tuple(&constraints_, constraint, Clash::kSameConstraint)}) {
    const auto [begin, end] = index->equal_range(key);
    for (auto it = begin; it != end; ++it) {
      // Tables of the same name clash in every way; SameName speaks for them.
      if (it->second == position || std::count(same.begin(), same.end(), it->second) != 0) {
        continue;
      }
      out.emplace_back(it->second, clash);
    }
  }
  return out;
}

std::string Warnings(const Table& table, size_t position, const std::vector<Check>& checks,
                     const TableNames& names) {
  Findings findings(table, position);
  if (std::find(checks.begin(), checks.end(), Check::kSQL) != checks.end()) {
    CheckSQL(table, position, names, findings);
  }
  if (std::find(checks.begin(), checks.end(), Check::kGolang) != checks.end()) {
    CheckGolang(table, findings);
  }
  return findings.Take();
}

std::string NoSuchTableWarning(const std::string& wanted, const std::vector<std::string>& names) {
  std::string out = "tablor: warning: no table is named " + QuoteText(wanted);
  if (names.empty()) return out + "; the description holds no tables\n";
  // The closest names first (fewest edits, ignoring ASCII case), then document order.
  constexpr size_t kShown = 10;
  std::vector<std::pair<size_t, size_t>> order;  // (distance, position)
  const std::string folded = FoldSQLName(wanted, false);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = FoldSQLName(names[i], false);
    order.emplace_back(
        name.size() > 4 * (folded.size() + kShown) ? name.size() : EditDistance(folded, name), i);
  }
  std::stable_sort(order.begin(), order.end());
  if (FoldSQLName(names[order.front().second], false) == folded) {
    out += " in that letter case";
  }
  out += names.size() == 1 ? "; the table is " : "; the tables are ";
  std::set<std::string> shown;
  size_t count = 0;
  for (const auto& [distance, i] : order) {
    if (!shown.insert(names[i]).second) continue;
    if (count == kShown) {
      out += " and others";
      break;
    }
    // A name of thousands of bytes is shown by its start.
    constexpr size_t kLongest = 60;
    std::string_view name = names[i];
    const bool cut = name.size() > kLongest;
    if (cut) {
      size_t end = kLongest;
      while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
      name = name.substr(0, end);
    }
    out += std::string(count == 0 ? "" : ", ") + QuoteText(name) + (cut ? "..." : "");
    ++count;
  }
  return out + "\n";
}

}  // namespace tablor
