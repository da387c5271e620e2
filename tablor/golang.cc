#include "tablor/golang.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tablor/quote.h"
#include "tablor/template.h"
#include "tablor/titlecase.h"

namespace tablor {
namespace {

constexpr std::string_view kFieldWord = "Column";
constexpr std::string_view kNameWord = "column";

// Replaces every occurrence of `from` in `text`, scanning left to right; inserted text is not
// scanned again. An empty `from` occurs nowhere, so it changes nothing. Leaves `text` as it is
// and returns false when the result would be longer than `limit` bytes.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to, size_t limit) {
  if (from.empty()) return text.size() <= limit;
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

// FillClauseNaive within `limit` bytes; false when the clause would grow beyond it. Each column
// rescans the whole clause, so this costs the number of columns times the clause's size.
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

// `a + b`, held at `cap` when it would pass it.
size_t AddCapped(size_t a, size_t b, size_t cap) {
  return a > cap || b > cap - std::min(a, cap) ? cap : a + b;
}

// A text cut at every "Column" and "column": pieces[0] words[0] pieces[1] ... pieces.back(),
// where words[k] is 0 for "Column" and 1 for "column".
struct Cut {
  std::vector<std::string_view> pieces;
  std::vector<int> words;
};

Cut CutAtWords(std::string_view text) {
  Cut cut;
  size_t last = 0;
  for (size_t i = 0; i + kFieldWord.size() <= text.size();) {
    const std::string_view here = text.substr(i, kFieldWord.size());
    const int word = here == kFieldWord ? 0 : here == kNameWord ? 1 : -1;
    if (word < 0) {
      ++i;
      continue;
    }
    cut.pieces.push_back(text.substr(last, i - last));
    cut.words.push_back(word);
    i += kFieldWord.size();
    last = i;
  }
  cut.pieces.push_back(text.substr(last));
  return cut;
}

// The clause filling of one table worked out once for every snippet pair.
//
// After column j's two replacements, a "Column" that stood anywhere in the clause has become
// Y[j][0], the field name with its "column"s replaced by the column name, and a "column" has
// become Y[j][1], the column name. Snippets begin and end with "\n\t" and the words in them sit
// between characters that are no letters, so as long as no replacement can join the end of one
// piece of text and the start of the next into a new word, every word evolves on its own: the
// text a word finally becomes when it stands in the clause after column j is
// Z[j][w] = Y[j][w] with each of its own words v replaced by Z[j + 1][v], and Z[n][w] is the
// word itself. A snippet appended for column j thus ends with each of its words replaced by
// Z[j][w]. Sizes follow the same rule, so a clause's size is known before it is built, and
// building it costs its size.
class ClausePlan {
 public:
  ClausePlan(const std::vector<Column>& columns, size_t cap) : cap_(cap) {
    const size_t n = columns.size();
    y_.resize(n);
    cuts_.resize(n);
    for (size_t j = 0; j < n; ++j) {
      std::string field = GetName(columns[j]);
      ReplaceAll(field, kNameWord, columns[j].Name, std::string().max_size());
      y_[j][0] = std::move(field);
      y_[j][1] = columns[j].Name;
    }
    // The cuts point into y_, which no longer changes.
    for (size_t j = 0; j < n; ++j) {
      for (int w = 0; w < 2; ++w) cuts_[j][w] = CutAtWords(y_[j][w]);
    }
    separable_ = Separable();
    if (!separable_) return;
    size_.assign(n + 1, {kFieldWord.size(), kNameWord.size()});
    for (size_t j = n; j-- > 0;) {
      for (int w = 0; w < 2; ++w) {
        size_t total = 0;
        for (std::string_view piece : cuts_[j][w].pieces)
          total = AddCapped(total, piece.size(), cap_);
        for (int v : cuts_[j][w].words) total = AddCapped(total, size_[j + 1][v], cap_);
        size_[j][w] = total;
      }
    }
  }

  // False when a replacement could join pieces into a new word; then only the literal rule
  // gives the right text.
  bool separable() const { return separable_; }

  // The size of the clause built from `snippets`, held at the cap.
  size_t ClauseSize(const std::vector<Column>& columns, const SnippetPair& snippets) const {
    size_t total = 0;
    for (size_t j = 0; j < columns.size(); ++j) {
      const Cut cut = CutAtWords(SnippetFor(columns[j], snippets));
      for (std::string_view piece : cut.pieces) total = AddCapped(total, piece.size(), cap_);
      for (int w : cut.words) total = AddCapped(total, size_[j][w], cap_);
    }
    return total;
  }

  // For each column, whether its own snippets end up naming its field and column: its field
  // name brings no "column" that its own replacement rewrites, and every word its names bring
  // comes out of the later columns' replacements unchanged. Needs separable().
  std::vector<bool> OwnNamesKept(const std::vector<Column>& columns) const {
    const size_t n = y_.size();
    std::vector<bool> kept(n);
    // unchanged[v]: the word v comes out of the replacements of the columns after j as it was.
    std::array<bool, 2> unchanged = {true, true};
    for (size_t j = n; j-- > 0;) {
      bool ok = y_[j][0] == GetName(columns[j]);
      for (int w = 0; w < 2; ++w) {
        for (int v : cuts_[j][w].words) ok = ok && unchanged[v];
      }
      kept[j] = ok;
      // Z[j][v] is v again only when Y[j][v] is one word, itself unchanged by what follows.
      std::array<bool, 2> before{};
      for (int v = 0; v < 2; ++v) {
        const Cut& cut = cuts_[j][v];
        before[v] = cut.words.size() == 1 && cut.words[0] == v && cut.pieces[0].empty() &&
                    cut.pieces[1].empty() && unchanged[v];
      }
      unchanged = before;
    }
    return kept;
  }

  // Builds every Z once, from the last column back; call only when the clauses fit the cap.
  void Expand() {
    const size_t n = y_.size();
    z_.assign(n + 1, {std::string(kFieldWord), std::string(kNameWord)});
    for (size_t j = n; j-- > 0;) {
      for (int w = 0; w < 2; ++w) {
        const Cut& cut = cuts_[j][w];
        std::string& out = z_[j][w];
        out.clear();
        out.reserve(size_[j][w]);
        for (size_t k = 0; k < cut.words.size(); ++k) {
          out += cut.pieces[k];
          out += z_[j + 1][cut.words[k]];
        }
        out += cut.pieces.back();
      }
    }
  }

  // The clause from `snippets`; needs Expand first.
  std::string Clause(const std::vector<Column>& columns, const SnippetPair& snippets) const {
    std::string out;
    out.reserve(ClauseSize(columns, snippets));
    for (size_t j = 0; j < columns.size(); ++j) {
      const Cut cut = CutAtWords(SnippetFor(columns[j], snippets));
      for (size_t k = 0; k < cut.words.size(); ++k) {
        out += cut.pieces[k];
        out += z_[j][cut.words[k]];
      }
      out += cut.pieces.back();
    }
    return out;
  }

 private:
  // A new word can only appear across a boundary when the text before it ends with the first
  // `a` letters of a word (1 <= a <= 5) and the text after it starts with the letter that
  // follows them. The snippets' own text next to a word is never a letter. Where a word stood,
  // the text that replaces it starts with the first piece of a Y and ends with the last piece of
  // one; so a piece followed by a word meets first pieces, and a last piece meets the piece after
  // a word. An empty Y, or two words with nothing between them, let any pieces meet.
  bool Separable() const {
    std::vector<std::string_view> before_word, first, last, after_word, all;
    bool any_meet = false;
    for (size_t j = 0; j < y_.size(); ++j) {
      for (int w = 0; w < 2; ++w) {
        const Cut& cut = cuts_[j][w];
        const size_t m = cut.words.size();
        any_meet = any_meet || y_[j][w].empty();
        for (size_t k = 0; k <= m; ++k) {
          const std::string_view piece = cut.pieces[k];
          all.push_back(piece);
          if (k < m) before_word.push_back(piece);
          if (k > 0) after_word.push_back(piece);
          if (k > 0 && k < m && piece.empty()) any_meet = true;
        }
        first.push_back(cut.pieces.front());
        last.push_back(cut.pieces.back());
      }
    }
    if (any_meet) return Apart(all, all);
    return Apart(before_word, first) && Apart(last, after_word);
  }

  // False when some text of `ends` ends with the start of a word that some text of `starts`
  // continues.
  static bool Apart(const std::vector<std::string_view>& ends,
                    const std::vector<std::string_view>& starts) {
    bool ends_with_prefix[6] = {};
    for (std::string_view piece : ends) {
      for (size_t a = 1; a < kFieldWord.size() && a <= piece.size(); ++a) {
        const std::string_view tail = piece.substr(piece.size() - a);
        if (tail == kFieldWord.substr(0, a) || tail == kNameWord.substr(0, a)) {
          ends_with_prefix[a] = true;
        }
      }
    }
    for (std::string_view piece : starts) {
      if (piece.empty()) continue;
      for (size_t a = 1; a < kNameWord.size(); ++a) {
        if (ends_with_prefix[a] && piece.front() == kNameWord[a]) return false;
      }
    }
    return true;
  }

  size_t cap_;
  std::vector<std::array<std::string, 2>> y_;
  std::vector<std::array<Cut, 2>> cuts_;
  std::vector<std::array<size_t, 2>> size_;
  std::vector<std::array<std::string, 2>> z_;
  bool separable_ = false;
};

bool HasGrowingWord(std::string_view text) {
  return HasTriggerWord(text) || text.find("[[") != std::string_view::npos;
}

// Why a table's text grows beyond the cap: the names that hold a word or placeholder which later
// replacements fill again, the first three of them quoted.
std::string GrowthCause(const Table& table) {
  std::vector<const std::string*> names;
  if (HasGrowingWord(table.Name)) names.push_back(&table.Name);
  for (const Column& column : table.Columns) {
    if (HasGrowingWord(column.Name) || HasTriggerWord(GetName(column))) {
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string* seen) { return *seen == column.Name; })) {
        names.push_back(&column.Name);
      }
    }
  }
  if (names.empty()) return "";
  std::string out = "; it grows with the name";
  if (names.size() > 1) out += 's';
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    out += i == 0 ? " " : ", ";
    out += QuoteText(*names[i]);
  }
  if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
  out += names.size() > 1 ? ", which hold" : ", which holds";
  out += " \"column\", \"Column\" or \"[[\", rewritten again by every later replacement";
  return out;
}

// The where clause of Read, Delete and Count and the set and where clauses of Update, or false
// when one of them would pass `limit` bytes.
bool FillClauses(const std::vector<Column>& columns, size_t limit, std::string& where,
                 std::string& update_set, std::string& update_where) {
  const bool triggered = std::any_of(columns.begin(), columns.end(), [](const Column& column) {
    return HasTriggerWord(column.Name) || HasTriggerWord(GetName(column));
  });
  if (!triggered) {
    // No name brings a word of its own, so replacing inside each new snippet alone is the rule.
    for (auto [clause, snippets] :
         {std::pair{&where, &kWhereSnippets}, std::pair{&update_set, &kUpdateSetSnippets},
          std::pair{&update_where, &kUpdateWhereSnippets}}) {
      clause->clear();
      for (const Column& column : columns) {
        const auto start = clause->size();
        *clause += SnippetFor(column, *snippets);
        if (!ReplaceAllFrom(*clause, start, kFieldWord, GetName(column), limit) ||
            !ReplaceAllFrom(*clause, start, kNameWord, column.Name, limit)) {
          return false;
        }
      }
    }
    return true;
  }
  ClausePlan plan(columns, limit + 1);
  if (!plan.separable()) {
    return FillNaive(columns, kWhereSnippets, limit, where) &&
           FillNaive(columns, kUpdateSetSnippets, limit, update_set) &&
           FillNaive(columns, kUpdateWhereSnippets, limit, update_where);
  }
  // Sizes first: a hopeless table stops before any of its text is built.
  for (const SnippetPair* snippets :
       {&kWhereSnippets, &kUpdateSetSnippets, &kUpdateWhereSnippets}) {
    if (plan.ClauseSize(columns, *snippets) > limit) return false;
  }
  plan.Expand();
  where = plan.Clause(columns, kWhereSnippets);
  update_set = plan.Clause(columns, kUpdateSetSnippets);
  update_where = plan.Clause(columns, kUpdateWhereSnippets);
  return true;
}

}  // namespace

std::string FillClauseNaive(const std::vector<Column>& columns, const SnippetPair& snippets) {
  std::string clause;
  FillNaive(columns, snippets, std::string().max_size(), clause);
  return clause;
}

std::string FillClause(const std::vector<Column>& columns, const SnippetPair& snippets) {
  std::string where, update_set, update_where;
  FillClauses(columns, std::string().max_size(), where, update_set, update_where);
  if (&snippets == &kWhereSnippets) return where;
  if (&snippets == &kUpdateSetSnippets) return update_set;
  return update_where;
}

std::vector<size_t> MisnamingColumns(const std::vector<Column>& columns) {
  std::vector<size_t> found;
  std::vector<size_t> holding;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (HasTriggerWord(columns[i].Name) || HasTriggerWord(GetName(columns[i]))) {
      holding.push_back(i);
    }
  }
  if (holding.empty()) return found;
  const ClausePlan plan(columns, std::string().max_size());
  if (plan.separable()) {
    const std::vector<bool> kept = plan.OwnNamesKept(columns);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!kept[i]) found.push_back(i);
    }
    return found;
  }
  // Otherwise compare with what each clause would be if every snippet named only its own
  // column, and blame every column that brings a word.
  std::string intended[3];
  const SnippetPair* pairs[3] = {&kWhereSnippets, &kUpdateSetSnippets, &kUpdateWhereSnippets};
  size_t longest = 0;
  for (int k = 0; k < 3; ++k) {
    for (const Column& column : columns) {
      const Cut cut = CutAtWords(SnippetFor(column, *pairs[k]));
      for (size_t w = 0; w < cut.words.size(); ++w) {
        intended[k] += cut.pieces[w];
        intended[k] += cut.words[w] == 0 ? GetName(column) : column.Name;
      }
      intended[k] += cut.pieces.back();
    }
    longest = std::max(longest, intended[k].size());
  }
  std::string actual[3];
  if (FillClauses(columns, longest, actual[0], actual[1], actual[2]) && actual[0] == intended[0] &&
      actual[1] == intended[1] && actual[2] == intended[2]) {
    return found;
  }
  return holding;
}

GolangText ToGolang(const Table& table, size_t max_bytes) {
  GolangText result;
  const auto too_long = [&] {
    result.text.clear();
    result.error =
        "the Go text would exceed " + std::to_string(max_bytes) + " bytes" + GrowthCause(table);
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
  if (!FillClauses(columns, max_bytes, where, update_set, update_where)) return too_long();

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

}  // namespace tablor
