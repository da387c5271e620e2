// Fuzzes title case and the record code writer with arbitrary bytes as names.
// fuzz-links: tablorlib
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tablor/golang.h"
#include "tablor/titlecase.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// One step of decoding: the unit's bytes and its code point, negative when ill-formed.
struct Unit {
  std::string_view bytes;
  UChar32 c;
};

std::vector<Unit> Units(std::string_view text) {
  std::vector<Unit> units;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, text.size(), c);
    units.push_back({text.substr(start, i - start), c});
  }
  return units;
}

// Title case keeps the number of characters, copies ill-formed bytes, and changes a character
// only at the start of a word, and then only to its title-case form.
void CheckTitleCase(std::string_view text) {
  const std::string out = tablor::TitleCase(text);
  const std::vector<Unit> in_units = Units(text);
  const std::vector<Unit> out_units = Units(out);
  Require(in_units.size() == out_units.size());
  bool word_start = true;
  for (size_t k = 0; k < in_units.size(); ++k) {
    const Unit& a = in_units[k];
    const Unit& b = out_units[k];
    if (a.c < 0) {
      Require(a.bytes == b.bytes);
      word_start = false;
      continue;
    }
    Require(b.c == (word_start ? u_totitle(a.c) : a.c));
    word_start = a.c < 0x80 ? !(u_isalnum(a.c) || a.c == '_') : u_isUWhiteSpace(a.c);
  }
}

// How often "column" and "Column" occur in `text`.
size_t Occurrences(std::string_view text) {
  size_t n = 0;
  for (std::string_view word : {"column", "Column"}) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      ++n;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckTitleCase(input);

  // The input split at NUL bytes: the table name, then per column a name and a type chosen by
  // the first byte of its piece.
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t end = input.find('\0', start);
    pieces.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  tablor::Table table{pieces[0], {}, {}};
  static const char* const kTypes[] = {"TEXT", "INT", "int", ""};
  for (size_t k = 1; k + 1 < pieces.size(); k += 2) {
    const std::string& type = pieces[k + 1];
    table.Columns.push_back({pieces[k], type.empty() ? "TEXT" : kTypes[type[0] & 3], ""});
  }

  const tablor::GolangText go = tablor::ToGolang(table, 1 << 20);
  Require(go.error.empty() ? go.text.ends_with("}\n\n") && go.text.size() <= (1 << 20)
                           : go.text.empty());

  // The linear clause filling must agree with the whole-text rule. Each "column" or "Column" in
  // a name multiplies the rule's text, so only inputs where that stays small are compared.
  size_t growth = 1;
  for (const auto& column : table.Columns) {
    growth *= 1 + Occurrences(column.Name) + Occurrences(tablor::GetName(column));
    if (growth > 256) break;
  }
  if (growth <= 256) {
    {
      for (const auto* snippets :
           {&tablor::kWhereSnippets, &tablor::kUpdateSetSnippets, &tablor::kUpdateWhereSnippets}) {
        Require(tablor::FillClause(table.Columns, *snippets) ==
                tablor::FillClauseNaive(table.Columns, *snippets));
      }
    }
  }
  return 0;
}
