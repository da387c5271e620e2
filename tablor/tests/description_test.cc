/*
 * Tests DecodeTables, which decodes a JSON document into tables and passes each one to a callback
 * together with its position. Decode flattens every delivered table into bracketed text, so empty
 * and blank texts stay visible. It also checks that positions count 1, 2, 3 and that a document
 * ending in an error delivered no table at all. The cases cover well-formed documents,
 * case-insensitive key matching, duplicate and null keys, escapes and bad UTF-8. They also cover
 * syntax errors and kind mismatches with their line and column, positions in multi-line documents,
 * very deep nesting and long strings.
 */
#include "tablor/description.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A document decoded through the program's entry point.
struct Decoded {
  // Each table gives a line "table [name] key [k]..." and each of its columns gives a line "
  // [name] [type] [attr]".
  std::string tables;  // one line per table and per column, brackets around every text
  std::string error;
};

Decoded Decode(std::string_view document) {
  Decoded d;
  size_t expected_position = 0;
  d.error = tablor::DecodeTables(document, [&](const tablor::Table& t, size_t position) {
    // The pre-increment makes the first expected position 1, not 0.
    EXPECT_EQ(position, ++expected_position);
    d.tables += "table [" + t.Name + "] key";
    for (const std::string& k : t.Key) d.tables += " [" + k + "]";
    d.tables += "\n";
    for (const tablor::Column& c : t.Columns) {
      d.tables += "  [" + c.Name + "] [" + c.Type + "] [" + c.Attr + "]\n";
    }
    return true;
  });
  // A non-empty error must come with no delivered table, so DecodeTables cannot have called the
  // callback before it found the error.
  if (!d.error.empty()) EXPECT_EQ(d.tables, "") << "a failed document yields no table";
  return d;
}

struct Good {
  std::string what;
  std::string document;
  std::string want;
};

TEST(DecodeTables, WellFormedDocuments) {
  const Good cases[] = {
      {"empty array", "[]", ""},
      {"null", "null", ""},
      {"white space around", " \t\r\n[ \n] \r\n\t", ""},
      {"full table",
       R"([{"name":"person","columns":[{"name":"id","type":"INT","attr":"NOT NULL"},
           {"name":"email","type":"TEXT","attr":""}],"key":["id","email"]},
          {"name":"users"}])",
       "table [person] key [id] [email]\n  [id] [INT] [NOT NULL]\n  [email] [TEXT] []\n"
       "table [users] key\n"},
      {"null element gives an empty table", "[null, {\"name\":\"b\"}]",
       "table [] key\ntable [b] key\n"},
      {"keys in other letter case",
       R"([{"Name":"a","COLUMNS":[{"NAME":"x","Type":"INT","ATTR":"y"}],"kEy":["x"]}])",
       "table [a] key [x]\n  [x] [INT] [y]\n"},
      {"simple case folding: Kelvin sign and long s",
       "[{\"name\":\"a\",\"\\u212Aey\":[\"k\"],\"column\xc5\xbf\":[{\"\xe2\x84\xaa\":1}]}]",
       "table [a] key [k]\n  [] [] []\n"},
      {"keys are unescaped before matching", R"([{"n\u0061me":"a"}])", "table [a] key\n"},
      {"no folding beyond simple case folding", "[{\"nam\\u0130\":\"a\",\"NAMES\":\"b\"}]",
       "table [] key\n"},
      {"unknown keys are skipped with their values",
       R"([{"comment":{"a":[1,{"b":"]}\"{["}],"c":null},"name":"t","x":-1.5e+10,
           "y":true,"z":false,"w":null,"v":[],"u":{},"columns":[{"note":[[]],"name":"c"}]}])",
       "table [t] key\n  [c] [] []\n"},
      {"duplicate keys: the last one wins",
       R"([{"name":"a","NAME":"b","columns":[{"name":"x"}],"columns":[{"name":"y"}],
           "key":["x"],"key":["y","z"]}])",
       "table [b] key [y] [z]\n  [y] [] []\n"},
      {"null empties a list but leaves a text as it was",
       R"([{"name":"a","NAME":null,"columns":[{"name":"x","type":"T","Type":null}],
           "columns":null,"key":["x"],"key":null},{"name":null},
           {"columns":[{"type":"T","type":null}]}])",
       "table [a] key\ntable [] key\ntable [] key\n  [] [T] []\n"},
      {"null elements in columns and key", R"([{"columns":[null,{"type":null}],"key":[null,"k"]}])",
       "table [] key [] [k]\n  [] [] []\n  [] [] []\n"},
      {"escapes", R"([{"name":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00\u0000."}])",
       "table [\"\\/\b\f\n\r\tA\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0.] key\n"s},
      {"texts are kept verbatim", R"([{"name":"  My Table % ","key":[" id "]}])",
       "table [  My Table % ] key [ id ]\n"},
      {"lone and misordered surrogates become U+FFFD",
       R"([{"key":["\ud800x","\udc00","\ud800\ud800","\ud800\u0041","\udbff\udfff"]}])",
       "table [] key [\xef\xbf\xbdx] [\xef\xbf\xbd] [\xef\xbf\xbd\xef\xbf\xbd] "
       "[\xef\xbf\xbd"
       "A] [\xf4\x8f\xbf\xbf]\n"},
      // Bytes that are not UTF-8 are accepted inside strings; each becomes U+FFFD.
      {"invalid UTF-8 becomes U+FFFD byte by byte",
       "[{\"key\":[\"a\xff"
       "b\",\"\xc3\",\"\xc0\xaf\",\"\xed\xa0\x80\",\"\xc3\xa9\xf0\x9f\x98\x80\"]}]",
       "table [] key [a\xef\xbf\xbd"
       "b] [\xef\xbf\xbd] [\xef\xbf\xbd\xef\xbf\xbd] "
       "[\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd] [\xc3\xa9\xf0\x9f\x98\x80]\n"},
  };
  for (const Good& c : cases) {
    Decoded d = Decode(c.document);
    EXPECT_EQ(d.error, "") << c.what;
    EXPECT_EQ(d.tables, c.want) << c.what;
  }
}

struct Bad {
  std::string document;
  std::string want;
};

TEST(DecodeTables, SyntaxErrors) {
  const Bad cases[] = {
      {"", "unexpected end of JSON input (line 1, column 1)"},
      {" \n\t", "unexpected end of JSON input (line 2, column 2)"},
      {"\xef\xbb\xbf[]", "invalid character 'ï' looking for beginning of value (line 1, column 1)"},
      {"[", "unexpected end of JSON input (line 1, column 2)"},
      {"[{\"name\":\"a\"", "unexpected end of JSON input (line 1, column 13)"},
      {"[{\"name\":\"a", "unexpected end of JSON input (line 1, column 12)"},
      {"[{\"name\"", "unexpected end of JSON input (line 1, column 9)"},
      {"[{\"name\":\"\\u00", "unexpected end of JSON input (line 1, column 15)"},
      {"[nul", "unexpected end of JSON input (line 1, column 5)"},
      {"[-", "unexpected end of JSON input (line 1, column 3)"},
      {"[1,]", "invalid character ']' looking for beginning of value (line 1, column 4)"},
      {"[+1]", "invalid character '+' looking for beginning of value (line 1, column 2)"},
      {"[.5]", "invalid character '.' looking for beginning of value (line 1, column 2)"},
      {"['a']", "invalid character '\\'' looking for beginning of value (line 1, column 2)"},
      {"[NaN]", "invalid character 'N' looking for beginning of value (line 1, column 2)"},
      {"\xff", "invalid character 'ÿ' looking for beginning of value (line 1, column 1)"},
      {"[1 2]", "invalid character '2' after array element (line 1, column 4)"},
      {"[01]", "invalid character '1' after array element (line 1, column 3)"},
      {"[1\0]"s, "invalid character '\\x00' after array element (line 1, column 3)"},
      {"{\"a\" 1}", "invalid character '1' after object key (line 1, column 6)"},
      {"[{\"a\":1 \"b\":2}]",
       "invalid character '\"' after object key:value pair (line 1, column 9)"},
      {"[{1:2}]",
       "invalid character '1' looking for beginning of object key string (line 1, column 3)"},
      {"[{\"a\":1,}]",
       "invalid character '}' looking for beginning of object key string (line 1, column 9)"},
      {"[] x", "invalid character 'x' after top-level value (line 1, column 4)"},
      {"[][]", "invalid character '[' after top-level value (line 1, column 3)"},
      {"null null", "invalid character 'n' after top-level value (line 1, column 6)"},
      {"[tru]", "invalid character ']' in literal true (expecting 'e') (line 1, column 5)"},
      {"[fals e]", "invalid character ' ' in literal false (expecting 'e') (line 1, column 6)"},
      {"[nUll]", "invalid character 'U' in literal null (expecting 'u') (line 1, column 3)"},
      {"[-a]", "invalid character 'a' in numeric literal (line 1, column 3)"},
      {"[1.]", "invalid character ']' after decimal point in numeric literal (line 1, column 4)"},
      {"[1e]", "invalid character ']' in exponent of numeric literal (line 1, column 4)"},
      {"[1E+x]", "invalid character 'x' in exponent of numeric literal (line 1, column 5)"},
      {"[\"a\nb\"]", "invalid character '\\n' in string literal (line 1, column 4)"},
      {"[\"a\tb\"]", "invalid character '\\t' in string literal (line 1, column 4)"},
      {"[\"\\x\"]", "invalid character 'x' in string escape code (line 1, column 4)"},
      {"[\"\\U0041\"]", "invalid character 'U' in string escape code (line 1, column 4)"},
      {"[\"\\u12G4\"]",
       "invalid character 'G' in \\u hexadecimal character escape (line 1, column 7)"},
      // A syntax error anywhere wins over a kind mismatch found earlier.
      {"[{\"name\":1}, x]",
       "invalid character 'x' looking for beginning of value (line 1, column 14)"},
      {"{\"a\":1} x", "invalid character 'x' after top-level value (line 1, column 9)"},
  };
  for (const Bad& c : cases) EXPECT_EQ(Decode(c.document).error, c.want) << c.document;
}

// The message names the JSON kind found and the path of the field it was meant for. "table N" is
// the 1-based position of the table, and the column points at the first character of the offending
// value: in [{"name":5}] the 5 is character 10. The last case shows that document order decides
// which mismatch is reported. The key element at column 10 comes before the bad name, even though
// both sit in the same table.
TEST(DecodeTables, KindMismatchesNameTheFirstOne) {
  const Bad cases[] = {
      {"{}", "cannot unmarshal object into table list of type array (line 1, column 1)"},
      {"\"x\"", "cannot unmarshal string into table list of type array (line 1, column 1)"},
      {"-0.5e3", "cannot unmarshal number into table list of type array (line 1, column 1)"},
      {"true", "cannot unmarshal boolean into table list of type array (line 1, column 1)"},
      {"[1]", "cannot unmarshal number into table of type object (table 1, line 1, column 2)"},
      {"[[]]", "cannot unmarshal array into table of type object (table 1, line 1, column 2)"},
      {"[{\"name\":5}]",
       "cannot unmarshal number into field table.name of type string (table 1, line 1, column 10)"},
      {"[{\"Name\":[\"a\"]}]",
       "cannot unmarshal array into field table.name of type string (table 1, line 1, column 10)"},
      {"[{\"columns\":{}}]",
       "cannot unmarshal object into field table.columns of type array (table 1, line 1, column "
       "13)"},
      {"[{\"columns\":[\"a\"]}]",
       "cannot unmarshal string into field table.columns[] of type object (table 1, line 1, column "
       "14)"},
      {"[{\"columns\":[{\"type\":false}]}]",
       "cannot unmarshal boolean into field table.columns[].type of type string (table 1, line 1, "
       "column 22)"},
      {"[{\"columns\":[{\"name\":{}}]}]",
       "cannot unmarshal object into field table.columns[].name of type string (table 1, line 1, "
       "column 22)"},
      {"[{\"columns\":[{\"attr\":0}]}]",
       "cannot unmarshal number into field table.columns[].attr of type string (table 1, line 1, "
       "column 22)"},
      {"[{\"key\":\"id\"}]",
       "cannot unmarshal string into field table.key of type array (table 1, line 1, column 9)"},
      {"[{\"key\":[1]}]",
       "cannot unmarshal number into field table.key[] of type string (table 1, line 1, column "
       "10)"},
      // The first mismatch in document order is reported, after the whole document is read.
      {"[{\"name\":\"ok\"},{\"name\":1},{\"name\":true}]",
       "cannot unmarshal number into field table.name of type string (table 2, line 1, column 24)"},
      {"[{\"key\":[{}],\"name\":1}]",
       "cannot unmarshal object into field table.key[] of type string (table 1, line 1, column "
       "10)"},
  };
  for (const Bad& c : cases) EXPECT_EQ(Decode(c.document).error, c.want) << c.document;
}

TEST(DecodeTables, PositionsInPrettyPrintedDocuments) {
  // Columns count characters: "é" and "€" are one each, as is a byte that is not UTF-8.
  const Bad cases[] = {
      {"[\n  {\"name\": \"caf\u00e9\",\n   \"columns\": [{\"name\": \"\xc3\xa9\xe2\x82\xac\xff\" "
       "\"type\": \"INT\"}]}\n]",
       "invalid character '\"' after object key:value pair (line 3, column 31)"},
      {"[\r\n  {\"name\": \"a\"},\r\n  {\"name\": \"b\",\r\n   \"columns\": [{\"name\": "
       "\"x\"}],\r\n"
       "   \"key\": [\"x\", 7]}\r\n]\r\n",
       "cannot unmarshal number into field table.key[] of type string (table 2, line 5, column "
       "17)"},
      {"[\n  null,\n  {\"name\": \"b\"},\n  [\"c\"]\n]",
       "cannot unmarshal array into table of type object (table 3, line 4, column 3)"},
      {"[\n  {\"name\": \"a\"\n", "unexpected end of JSON input (line 3, column 1)"},
  };
  for (const Bad& c : cases) EXPECT_EQ(Decode(c.document).error, c.want) << c.document;
}

// The 200000 levels of arrays and objects nest inside skipped values, and decoding them must not
// overflow the call stack. The final position 400007 is the six characters of "[{\"x\":", then
// 400000 brackets, then the stray ']' at one more.
TEST(DecodeTables, DeepNestingNeedsNoStack) {
  const size_t depth = 200000;
  const std::string open(depth, '['), close(depth, ']');
  std::string objects;
  for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');

  // The deep values sit under the unknown keys x and y, so only the name reaches the table.
  Decoded d = Decode("[{\"x\":" + open + close + ",\"name\":\"t\",\"y\":" + objects + "}]");
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.tables, "table [t] key\n");

  EXPECT_EQ(Decode(open + close).error,
            "cannot unmarshal array into table of type object (table 1, line 1, column 2)");
  EXPECT_EQ(Decode(objects).error,
            "cannot unmarshal object into table list of type array (line 1, column 1)");
  EXPECT_EQ(Decode(open).error, "unexpected end of JSON input (line 1, column 200001)");
  EXPECT_EQ(Decode(open + "}").error,
            "invalid character '}' looking for beginning of value (line 1, column 200001)");
  EXPECT_EQ(Decode("[{\"x\":" + open + close + "]").error,
            "invalid character ']' after object key:value pair (line 1, column 400007)");
}

// Each repetition is six bytes in the document (a, b, backslash, n and the two bytes of é) and
// five once decoded. Over 100000 repetitions this checks that escapes and multi-byte characters
// survive in a long string, and that an equally long skipped value leaves the name intact.
// DecodeTables is called directly so that only the name is kept.
TEST(DecodeTables, LongStringsKeepEveryByte) {
  std::string name;
  for (int i = 0; i < 100000; ++i) name += "ab\\n\xc3\xa9";
  std::string want;
  for (int i = 0; i < 100000; ++i) want += "ab\n\xc3\xa9";
  std::string got;
  const std::string error =
      tablor::DecodeTables("[{\"name\":\"" + name + "\",\"skip\":\"" + name + "\"}]",
                           [&](const tablor::Table& t, size_t) {
                             got = t.Name;
                             return true;
                           });
  EXPECT_EQ(error, "");
  EXPECT_EQ(got, want);
}

}  // namespace
