#include "tablor/description.h"

#include <gtest/gtest.h>

namespace {

using tablor::DecodeDescription;
using tablor::Description;
using namespace std::string_literals;

// One line per table and per column, brackets around every text so that blanks show.
std::string Describe(const Description& d) {
  std::string out;
  for (const tablor::Table& t : d.tables) {
    out += "table [" + t.Name + "] key";
    for (const std::string& k : t.Key) out += " [" + k + "]";
    out += "\n";
    for (const tablor::Column& c : t.Columns) {
      out += "  [" + c.Name + "] [" + c.Type + "] [" + c.Attr + "]\n";
    }
  }
  return out;
}

struct Good {
  std::string what;
  std::string document;
  std::string want;
};

TEST(DecodeDescription, WellFormedDocuments) {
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
      {"null leaves a field empty",
       R"([{"name":"a","name":null,"columns":[{"name":"x"}],"columns":null,
           "key":["x"],"key":null}])",
       "table [] key\n"},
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
    Description d = DecodeDescription(c.document);
    EXPECT_TRUE(d.ok()) << c.what << ": " << d.error;
    EXPECT_EQ(Describe(d), c.want) << c.what;
    EXPECT_EQ(tablor::CheckDescription(c.document), "") << c.what;
    // Table by table, the same tables come out in the same order.
    Description streamed;
    tablor::ForEachTable(c.document, [&](const tablor::Table& t) { streamed.tables.push_back(t); });
    EXPECT_EQ(Describe(streamed), c.want) << c.what;
  }
}

struct Bad {
  std::string document;
  std::string want;
};

TEST(DecodeDescription, SyntaxErrors) {
  const Bad cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t", "unexpected end of JSON input"},
      {"\xef\xbb\xbf[]", "invalid character 'ï' looking for beginning of value"},
      {"[", "unexpected end of JSON input"},
      {"[{\"name\":\"a\"", "unexpected end of JSON input"},
      {"[{\"name\":\"a", "unexpected end of JSON input"},
      {"[{\"name\"", "unexpected end of JSON input"},
      {"[{\"name\":\"\\u00", "unexpected end of JSON input"},
      {"[nul", "unexpected end of JSON input"},
      {"[-", "unexpected end of JSON input"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[+1]", "invalid character '+' looking for beginning of value"},
      {"[.5]", "invalid character '.' looking for beginning of value"},
      {"['a']", "invalid character '\\'' looking for beginning of value"},
      {"[NaN]", "invalid character 'N' looking for beginning of value"},
      {"\xff", "invalid character 'ÿ' looking for beginning of value"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[01]", "invalid character '1' after array element"},
      {"[1\0]"s, "invalid character '\\x00' after array element"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"[{\"a\":1 \"b\":2}]", "invalid character '\"' after object key:value pair"},
      {"[{1:2}]", "invalid character '1' looking for beginning of object key string"},
      {"[{\"a\":1,}]", "invalid character '}' looking for beginning of object key string"},
      {"[] x", "invalid character 'x' after top-level value"},
      {"[][]", "invalid character '[' after top-level value"},
      {"null null", "invalid character 'n' after top-level value"},
      {"[tru]", "invalid character ']' in literal true (expecting 'e')"},
      {"[fals e]", "invalid character ' ' in literal false (expecting 'e')"},
      {"[nUll]", "invalid character 'U' in literal null (expecting 'u')"},
      {"[-a]", "invalid character 'a' in numeric literal"},
      {"[1.]", "invalid character ']' after decimal point in numeric literal"},
      {"[1e]", "invalid character ']' in exponent of numeric literal"},
      {"[1E+x]", "invalid character 'x' in exponent of numeric literal"},
      {"[\"a\nb\"]", "invalid character '\\n' in string literal"},
      {"[\"a\tb\"]", "invalid character '\\t' in string literal"},
      {"[\"\\x\"]", "invalid character 'x' in string escape code"},
      {"[\"\\U0041\"]", "invalid character 'U' in string escape code"},
      {"[\"\\u12G4\"]", "invalid character 'G' in \\u hexadecimal character escape"},
      // A syntax error anywhere wins over a kind mismatch found earlier.
      {"[{\"name\":1}, x]", "invalid character 'x' looking for beginning of value"},
      {"{\"a\":1} x", "invalid character 'x' after top-level value"},
  };
  for (const Bad& c : cases) {
    Description d = DecodeDescription(c.document);
    EXPECT_EQ(d.error, c.want) << c.document;
    EXPECT_TRUE(d.tables.empty()) << c.document;
    EXPECT_EQ(tablor::CheckDescription(c.document), c.want) << c.document;
  }
}

TEST(DecodeDescription, KindMismatchesNameTheFirstOne) {
  const Bad cases[] = {
      {"{}", "cannot unmarshal object into table list of type array"},
      {"\"x\"", "cannot unmarshal string into table list of type array"},
      {"-0.5e3", "cannot unmarshal number into table list of type array"},
      {"true", "cannot unmarshal boolean into table list of type array"},
      {"[1]", "cannot unmarshal number into table of type object"},
      {"[[]]", "cannot unmarshal array into table of type object"},
      {"[{\"name\":5}]", "cannot unmarshal number into field table.name of type string"},
      {"[{\"Name\":[\"a\"]}]", "cannot unmarshal array into field table.name of type string"},
      {"[{\"columns\":{}}]", "cannot unmarshal object into field table.columns of type array"},
      {"[{\"columns\":[\"a\"]}]",
       "cannot unmarshal string into field table.columns[] of type object"},
      {"[{\"columns\":[{\"type\":false}]}]",
       "cannot unmarshal boolean into field table.columns[].type of type string"},
      {"[{\"columns\":[{\"name\":{}}]}]",
       "cannot unmarshal object into field table.columns[].name of type string"},
      {"[{\"columns\":[{\"attr\":0}]}]",
       "cannot unmarshal number into field table.columns[].attr of type string"},
      {"[{\"key\":\"id\"}]", "cannot unmarshal string into field table.key of type array"},
      {"[{\"key\":[1]}]", "cannot unmarshal number into field table.key[] of type string"},
      // The first mismatch in document order is reported, after the whole document is read.
      {"[{\"name\":\"ok\"},{\"name\":1},{\"name\":true}]",
       "cannot unmarshal number into field table.name of type string"},
      {"[{\"key\":[{}],\"name\":1}]",
       "cannot unmarshal object into field table.key[] of type string"},
  };
  for (const Bad& c : cases) {
    Description d = DecodeDescription(c.document);
    EXPECT_EQ(d.error, c.want) << c.document;
    EXPECT_TRUE(d.tables.empty()) << c.document;
    EXPECT_EQ(tablor::CheckDescription(c.document), c.want) << c.document;
  }
}

TEST(DecodeDescription, DeepNestingNeedsNoStack) {
  const size_t depth = 200000;
  const std::string open(depth, '['), close(depth, ']');
  std::string objects;
  for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');

  Description d =
      DecodeDescription("[{\"x\":" + open + close + ",\"name\":\"t\",\"y\":" + objects + "}]");
  EXPECT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(Describe(d), "table [t] key\n");

  EXPECT_EQ(DecodeDescription(open + close).error,
            "cannot unmarshal array into table of type object");
  EXPECT_EQ(DecodeDescription(objects).error,
            "cannot unmarshal object into table list of type array");
  EXPECT_EQ(DecodeDescription(open).error, "unexpected end of JSON input");
  EXPECT_EQ(DecodeDescription(open + "}").error,
            "invalid character '}' looking for beginning of value");
  EXPECT_EQ(DecodeDescription("[{\"x\":" + open + close + "]").error,
            "invalid character ']' after object key:value pair");
}

TEST(DecodeDescription, LongStringsKeepEveryByte) {
  std::string name;
  for (int i = 0; i < 100000; ++i) name += "ab\\n\xc3\xa9";
  std::string want;
  for (int i = 0; i < 100000; ++i) want += "ab\n\xc3\xa9";
  Description d = DecodeDescription("[{\"name\":\"" + name + "\",\"skip\":\"" + name + "\"}]");
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.tables.size(), 1u);
  EXPECT_EQ(d.tables[0].Name, want);
}

}  // namespace
