// Hand-written JSON reader: the error texts, case-folded key matching, mismatches reported only
// after the whole document is checked, and depth-proof iteration are needed in exactly this form.
#include "tablor/description.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <initializer_list>

#include "tablor/quote.h"

namespace tablor {

namespace {

constexpr std::string_view kUnexpectedEnd = "unexpected end of JSON input";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
// Bytes that stand for themselves inside a string: not a quote, backslash or control character.
bool IsPlainStringByte(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\';
}
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks that a text is exactly one well-formed JSON value with only white space around it.
// Containers are tracked on an explicit stack, so any depth is handled without recursion.
class SyntaxChecker {
 public:
  explicit SyntaxChecker(std::string_view text) : s_(text) {}

  // Empty when the text is well formed, otherwise the description of the first fault.
  std::string Check();
  // Byte offset of the first fault; meaningful after Check found one.
  size_t fault_at() const { return fault_at_; }

 private:
  bool AtEnd() const { return i_ >= s_.size(); }
  unsigned char Peek() const { return static_cast<unsigned char>(s_[i_]); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++i_;
  }
  // Reports the character at the cursor, or at `at` when that is given.
  bool Fail(unsigned char c, std::string_view context, size_t at = SIZE_MAX) {
    error_ = "invalid character " + QuoteCharacter(c) + " " + std::string(context);
    fault_at_ = at == SIZE_MAX ? i_ : at;
    return false;
  }
  bool FailEnd() {
    error_ = kUnexpectedEnd;
    fault_at_ = s_.size();
    return false;
  }
  // Each of these reads one item at the cursor and returns false with error_ set on a fault.
  bool KeyAndColon();
  bool String();
  bool Number();
  bool Literal(std::string_view word);
  bool Digits(std::string_view context);

  std::string_view s_;
  size_t i_ = 0;
  size_t fault_at_ = 0;
  std::string error_;
};

std::string SyntaxChecker::Check() {
  std::vector<char> open;  // '[' or '{' for every container around the cursor
  for (;;) {
    // A value starts here.
    SkipSpace();
    if (AtEnd()) {
      FailEnd();
      return error_;
    }
    unsigned char c = Peek();
    bool ok = true;
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++i_;
      SkipSpace();
      if (AtEnd()) {
        FailEnd();
        return error_;
      }
      if (Peek() == close) {
        ++i_;
      } else {
        open.push_back(static_cast<char>(c));
        if (c == '{' && !KeyAndColon()) return error_;
        continue;  // the first member's value or the first element follows
      }
    } else if (c == '"') {
      ok = String();
    } else if (c == '-' || IsDigit(c)) {
      ok = Number();
    } else if (c == 't') {
      ok = Literal("true");
    } else if (c == 'f') {
      ok = Literal("false");
    } else if (c == 'n') {
      ok = Literal("null");
    } else {
      Fail(c, "looking for beginning of value");
      ok = false;
    }
    if (!ok) return error_;

    // A value has ended: close containers until one continues with a further value.
    for (;;) {
      SkipSpace();
      if (open.empty()) {
        if (AtEnd()) return {};
        Fail(Peek(), "after top-level value");
        return error_;
      }
      if (AtEnd()) {
        FailEnd();
        return error_;
      }
      c = Peek();
      bool in_array = open.back() == '[';
      if (c == ',') {
        ++i_;
        if (!in_array && !KeyAndColon()) return error_;
        break;
      }
      if (c == (in_array ? ']' : '}')) {
        ++i_;
        open.pop_back();
        continue;
      }
      Fail(c, in_array ? "after array element" : "after object key:value pair");
      return error_;
    }
  }
}

bool SyntaxChecker::KeyAndColon() {
  SkipSpace();
  if (AtEnd()) return FailEnd();
  if (Peek() != '"') return Fail(Peek(), "looking for beginning of object key string");
  if (!String()) return false;
  SkipSpace();
  if (AtEnd()) return FailEnd();
  if (Peek() != ':') return Fail(Peek(), "after object key");
  ++i_;
  return true;
}

bool SyntaxChecker::String() {
  ++i_;  // the opening quote
  for (;;) {
    while (i_ < s_.size() && IsPlainStringByte(Peek())) ++i_;
    if (AtEnd()) return FailEnd();
    unsigned char c = Peek();
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c < 0x20) return Fail(c, "in string literal");
    ++i_;
    if (c != '\\') continue;
    if (AtEnd()) return FailEnd();
    c = Peek();
    ++i_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        continue;
      case 'u':
        for (int k = 0; k < 4; ++k) {
          if (AtEnd()) return FailEnd();
          if (!IsHex(Peek())) return Fail(Peek(), "in \\u hexadecimal character escape");
          ++i_;
        }
        continue;
      default:
        return Fail(c, "in string escape code", i_ - 1);
    }
  }
}

bool SyntaxChecker::Digits(std::string_view context) {
  if (AtEnd()) return FailEnd();
  if (!IsDigit(Peek())) return Fail(Peek(), context);
  while (!AtEnd() && IsDigit(Peek())) ++i_;
  return true;
}

bool SyntaxChecker::Number() {
  if (Peek() == '-') {
    ++i_;
    if (AtEnd()) return FailEnd();
    if (!IsDigit(Peek())) return Fail(Peek(), "in numeric literal");
  }
  if (Peek() == '0') {
    ++i_;  // a leading zero stands alone; a digit after it ends the number
  } else {
    while (!AtEnd() && IsDigit(Peek())) ++i_;
  }
  if (!AtEnd() && Peek() == '.') {
    ++i_;
    if (!Digits("after decimal point in numeric literal")) return false;
  }
  if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
    ++i_;
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++i_;
    if (!Digits("in exponent of numeric literal")) return false;
  }
  return true;
}

bool SyntaxChecker::Literal(std::string_view word) {
  ++i_;
  for (size_t k = 1; k < word.size(); ++k) {
    if (AtEnd()) return FailEnd();
    if (Peek() != static_cast<unsigned char>(word[k])) {
      return Fail(Peek(), "in literal " + std::string(word) + " (expecting " +
                              QuoteCharacter(static_cast<unsigned char>(word[k])) + ")");
    }
    ++i_;
  }
  return true;
}

// Length of the well-formed UTF-8 sequence at p (at most `avail` bytes), or 0 when there is none.
size_t Utf8Length(const unsigned char* p, size_t avail) {
  auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return avail >= 2 && cont(p[1]) ? 2 : 0;
  if (c < 0xF0) {
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return avail >= 3 && p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c < 0xF5) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return avail >= 4 && p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True when the UTF-8 text `key` equals the ASCII text `name` under simple case folding.
bool FoldEquals(std::string_view key, std::string_view name) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  size_t i = 0;
  for (char want : name) {
    if (i == key.size()) return false;
    size_t len = Utf8Length(p + i, key.size() - i);
    if (len == 0) return false;
    uint32_t cp = p[i];
    if (len > 1) {
      cp &= 0x7F >> len;
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    i += len;
    if (u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<unsigned char>(want), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return i == key.size();
}

// Index of the name that `key` selects: an exact match first, then a case-folded one; -1 if none.
int MatchKey(std::string_view key, std::initializer_list<std::string_view> names) {
  int index = 0;
  for (std::string_view name : names) {
    if (key == name) return index;
    ++index;
  }
  index = 0;
  for (std::string_view name : names) {
    if (FoldEquals(key, name)) return index;
    ++index;
  }
  return -1;
}

enum class Kind { kObject, kArray, kString, kNumber, kBoolean, kNull };

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kObject:
      return "object";
    case Kind::kArray:
      return "array";
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kBoolean:
      return "boolean";
    case Kind::kNull:
      return "null";
  }
  return "value";
}

// Decodes tables from a text the SyntaxChecker has accepted, so it never meets a malformed value.
// Values of the wrong kind are skipped and the first of them is remembered.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : s_(text) {}

  // Calls visit for every table in document order until a value of the wrong kind turns up or
  // visit returns false.
  void Run(const TableVisitor& visit);
  // The first value of the wrong kind met, or empty.
  const std::string& mismatch() const { return mismatch_; }
  // Byte offset of that value, and the 1-based position of its table (0 outside any table).
  size_t mismatch_at() const { return mismatch_at_; }
  size_t mismatch_table() const { return mismatch_table_; }

 private:
  unsigned char Peek() const { return static_cast<unsigned char>(s_[i_]); }
  void SkipSpace() {
    while (i_ < s_.size() && IsSpace(Peek())) ++i_;
  }
  Kind PeekKind() const;
  void SkipString();
  void SkipValue();
  std::string ReadString();
  void Mismatch(Kind found, std::string_view target);

  // Calls each() once per element of the array at the cursor, with the cursor on the element;
  // each() must read or skip exactly that element.
  template <class Each>
  void ForEachElement(Each each);
  // Calls each(key) once per member of the object at the cursor, with the cursor on its value.
  template <class Each>
  void ForEachMember(Each each);

  void ReadText(std::string& out, std::string_view field);
  void ReadTable(Table& table);
  void ReadColumns(std::vector<Column>& columns);
  void ReadColumn(Column& column);
  void ReadKey(std::vector<std::string>& key);

  std::string_view s_;
  size_t i_ = 0;
  size_t table_ = 0;  // 1-based position of the table being read, 0 outside the array
  std::string mismatch_;
  size_t mismatch_at_ = 0;
  size_t mismatch_table_ = 0;
};

Kind Decoder::PeekKind() const {
  switch (Peek()) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBoolean;
    case 'n':
      return Kind::kNull;
    default:
      return Kind::kNumber;
  }
}

void Decoder::SkipString() {
  ++i_;
  while (s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
  ++i_;
}

void Decoder::SkipValue() {
  unsigned char c = Peek();
  if (c == '"') {
    SkipString();
  } else if (c == '{' || c == '[') {
    // Brackets are counted instead of descending, so nesting depth costs nothing.
    size_t depth = 0;
    do {
      c = Peek();
      if (c == '"') {
        SkipString();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++i_;
    } while (depth > 0);
  } else {
    while (i_ < s_.size() && !IsSpace(Peek()) && Peek() != ',' && Peek() != ']' && Peek() != '}') {
      ++i_;
    }
  }
}

std::string Decoder::ReadString() {
  std::string out;
  ++i_;
  const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
  for (;;) {
    // Copy a run of plain bytes in one piece; bytes that are not UTF-8 become U+FFFD one by one.
    size_t j = i_;
    while (p[j] != '"' && p[j] != '\\') {
      if (p[j] < 0x80) {
        ++j;
        continue;
      }
      size_t len = Utf8Length(p + j, s_.size() - j);
      if (len > 0) {
        j += len;
        continue;
      }
      out.append(s_.substr(i_, j - i_));
      out += kReplacement;
      i_ = ++j;
    }
    out.append(s_.substr(i_, j - i_));
    i_ = j;
    if (p[i_] == '"') {
      ++i_;
      return out;
    }
    unsigned char e = p[i_ + 1];
    i_ += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto hex4 = [&](size_t at) {
          uint32_t v = 0;
          for (size_t k = at; k < at + 4; ++k) {
            unsigned char h = p[k];
            v = v * 16 + (IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          return v;
        };
        uint32_t cp = hex4(i_);
        i_ += 4;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
          // Only a high surrogate directly followed by an escaped low one makes a character.
          uint32_t low = 0;
          bool pair = cp <= 0xDBFF && i_ + 6 <= s_.size() && p[i_] == '\\' && p[i_ + 1] == 'u' &&
                      (low = hex4(i_ + 2)) >= 0xDC00 && low <= 0xDFFF;
          if (pair) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i_ += 6;
          } else {
            cp = 0xFFFD;
          }
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        out += static_cast<char>(e);
        break;  // '"', '\\' and '/'
    }
  }
}

void Decoder::Mismatch(Kind found, std::string_view target) {
  if (!mismatch_.empty()) return;
  mismatch_ = "cannot unmarshal " + std::string(KindName(found)) + " into " + std::string(target);
  mismatch_at_ = i_;
  mismatch_table_ = table_;
}

template <class Each>
void Decoder::ForEachElement(Each each) {
  ++i_;
  SkipSpace();
  if (Peek() == ']') {
    ++i_;
    return;
  }
  for (;;) {
    SkipSpace();
    each();
    SkipSpace();
    if (Peek() == ']') {
      ++i_;
      return;
    }
    ++i_;  // the comma
  }
}

template <class Each>
void Decoder::ForEachMember(Each each) {
  ++i_;
  SkipSpace();
  if (Peek() == '}') {
    ++i_;
    return;
  }
  for (;;) {
    SkipSpace();
    std::string key = ReadString();
    SkipSpace();
    ++i_;  // the colon
    SkipSpace();
    each(key);
    SkipSpace();
    if (Peek() == '}') {
      ++i_;
      return;
    }
    ++i_;  // the comma
  }
}

void Decoder::ReadText(std::string& out, std::string_view field) {
  Kind kind = PeekKind();
  if (kind == Kind::kString) {
    out = ReadString();
    return;
  }
  // Null leaves the text as it was, also after an earlier key gave it a value.
  if (kind != Kind::kNull) Mismatch(kind, "field " + std::string(field) + " of type string");
  SkipValue();
}

void Decoder::ReadColumn(Column& column) {
  ForEachMember([&](const std::string& key) {
    switch (MatchKey(key, {"name", "type", "attr"})) {
      case 0:
        ReadText(column.Name, "table.columns[].name");
        break;
      case 1:
        ReadText(column.Type, "table.columns[].type");
        break;
      case 2:
        ReadText(column.Attr, "table.columns[].attr");
        break;
      default:
        SkipValue();
        break;
    }
  });
}

void Decoder::ReadColumns(std::vector<Column>& columns) {
  Kind kind = PeekKind();
  if (kind != Kind::kArray) {
    if (kind == Kind::kNull) {
      columns.clear();
    } else {
      Mismatch(kind, "field table.columns of type array");
    }
    SkipValue();
    return;
  }
  columns.clear();  // a repeated key replaces the earlier list
  ForEachElement([&]() {
    Kind element = PeekKind();
    if (element == Kind::kObject) {
      ReadColumn(columns.emplace_back());
      return;
    }
    if (element == Kind::kNull) {
      columns.emplace_back();
    } else {
      Mismatch(element, "field table.columns[] of type object");
    }
    SkipValue();
  });
}

void Decoder::ReadKey(std::vector<std::string>& key) {
  Kind kind = PeekKind();
  if (kind != Kind::kArray) {
    if (kind == Kind::kNull) {
      key.clear();
    } else {
      Mismatch(kind, "field table.key of type array");
    }
    SkipValue();
    return;
  }
  key.clear();
  ForEachElement([&]() {
    Kind element = PeekKind();
    if (element == Kind::kString) {
      key.push_back(ReadString());
      return;
    }
    if (element == Kind::kNull) {
      key.emplace_back();
    } else {
      Mismatch(element, "field table.key[] of type string");
    }
    SkipValue();
  });
}

void Decoder::ReadTable(Table& table) {
  ForEachMember([&](const std::string& key) {
    switch (MatchKey(key, {"name", "columns", "key"})) {
      case 0:
        ReadText(table.Name, "table.name");
        break;
      case 1:
        ReadColumns(table.Columns);
        break;
      case 2:
        ReadKey(table.Key);
        break;
      default:
        SkipValue();
        break;
    }
  });
}

void Decoder::Run(const TableVisitor& visit) {
  SkipSpace();
  Kind kind = PeekKind();
  if (kind == Kind::kNull) return;
  if (kind != Kind::kArray) {
    Mismatch(kind, "table list of type array");
    return;
  }
  // One table at a time, reusing its storage: memory stays the size of the largest table.
  Table table;
  bool more = true;
  ForEachElement([&]() {
    ++table_;
    if (!more) {
      SkipValue();
      return;
    }
    table.Name.clear();
    table.Columns.clear();
    table.Key.clear();
    Kind element = PeekKind();
    if (element == Kind::kObject) {
      ReadTable(table);
    } else {
      if (element != Kind::kNull) Mismatch(element, "table of type object");
      SkipValue();
    }
    if (mismatch_.empty()) more = visit(table, table_);
  });
  table_ = 0;
}

// " (line L, column C)" for the byte at `offset`, or " (table N, line L, column C)" when `table`
// is not 0. Lines and columns count from 1; a column counts characters, each byte that is not
// part of a well-formed UTF-8 sequence as one.
std::string Where(std::string_view text, size_t offset, size_t table) {
  size_t line = 1, column = 1;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < offset && i < text.size();) {
    if (p[i] == '\n') {
      ++line;
      column = 1;
      ++i;
      continue;
    }
    size_t len = Utf8Length(p + i, text.size() - i);
    i += len == 0 ? 1 : len;
    ++column;
  }
  std::string out = " (";
  if (table != 0) out += "table " + std::to_string(table) + ", ";
  out += "line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  return out;
}

}  // namespace

std::string DecodeTables(std::string_view document, const TableVisitor& visit) {
  return DecodeTables(document, {}, visit);
}

std::string DecodeTables(std::string_view document, const TableVisitor& preview,
                         const TableVisitor& visit) {
  SyntaxChecker checker(document);
  std::string error = checker.Check();
  if (!error.empty()) return error + Where(document, checker.fault_at(), 0);
  // A first pass only checks the kinds, so that no table is handed out unless all of them decode.
  Decoder check(document);
  check.Run(preview ? preview : [](const Table&, size_t) { return true; });
  if (!check.mismatch().empty()) {
    return check.mismatch() + Where(document, check.mismatch_at(), check.mismatch_table());
  }
  Decoder(document).Run(visit);
  return {};
}

}  // namespace tablor
