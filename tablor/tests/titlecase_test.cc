/*
 * Checks TitleCase on ASCII names, on characters beyond ASCII, on byte sequences that are not
 * valid UTF-8 and on an embedded NUL byte.
 */
#include "tablor/titlecase.h"

#include <gtest/gtest.h>

#include <string>

namespace tablor {
namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(TitleCase, AsciiWordsStartAfterEveryAsciiSeparator) {
  // Letters, digits and underscore continue a word, so "user_id" and "2fa" keep later letters
  // small, while any other ASCII character, such as '-', '.', '%' or a blank, starts a new word;
  // capitals stay as they are.
  const Case cases[] = {
      {"", ""},
      {"user_id", "User_id"},
      {"userName", "UserName"},
      {"first name", "First Name"},
      {"created-at", "Created-At"},
      {"2fa", "2fa"},
      {"a.b/c:d@e", "A.B/C:D@E"},
      {"x9y", "X9y"},
      {"_abc", "_abc"},
      {"ALL CAPS", "ALL CAPS"},
      {"tab\there", "Tab\tHere"},
      {"  two  blanks", "  Two  Blanks"},
      {"[[package]]", "[[Package]]"},
      {"a%b", "A%B"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleCase(c.in), c.want) << c.in;
}

TEST(TitleCase, UsesTitleCaseFormsAndOnlyWhiteSpaceSeparatesBeyondAscii) {
  // u_totitle maps one code point to one, so characters whose title form is longer, such as ß and
  // the fi ligature, are kept.
  const Case cases[] = {
      {"\u00e9lan vital", "\u00c9lan Vital"},
      {"stra\u00dfe", "Stra\u00dfe"},
      // Title case, not upper case: dz digraph, Georgian letters, the fi ligature.
      {"\u01c6emal", "\u01c5emal"},
      {"\u10d0\u10d1", "\u10d0\u10d1"},
      {"\ufb01x", "\ufb01x"},
      {"\u00df", "\u00df"},
      {"\u03c9mega \u03b1lpha", "\u03a9mega \u0391lpha"},
      // Supplementary plane: Deseret small letter to capital.
      {"\U00010428x", "\U00010400x"},
      // Non-ASCII white space separates words.
      {"a\u00a0b", "A\u00a0B"},
      {"a\u3000b", "A\u3000B"},
      {"a\u2028b", "A\u2028B"},
      {"a\u0085b", "A\u0085B"},
      // Non-ASCII punctuation, letters and digits do not.
      {"a\u00b7b", "A\u00b7b"},
      {"a\u2014b", "A\u2014b"},
      {"\u00e9a", "\u00c9a"},
      {"\u0663a", "\u0663a"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleCase(c.in), c.want) << c.in;
}

TEST(TitleCase, CopiesIllFormedBytesAndTreatsThemAsPartOfAWord) {
  // A byte that does not decode is copied and clears the word start, so a letter right after it
  // stays small; a separator after it, as in "x\x80 y", still starts a word.
  const Case cases[] = {
      {"\xff", "\xff"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},
      {"a \xff"
       "b",
       "A \xff"
       "b"},
      {"a \xc3", "A \xc3"},
      {"a \xe2\x80", "A \xe2\x80"},
      {"\xed\xa0\x80x y", "\xed\xa0\x80x Y"},
      {"\xc0\xaf"
       "a",
       "\xc0\xaf"
       "a"},
      {"\xf4\x90\x80\x80z", "\xf4\x90\x80\x80z"},
      {"x\x80 y", "X\x80 Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleCase(c.in), c.want) << c.in;
}

TEST(TitleCase, KeepsEmbeddedNulBytes) {
  // NUL is an ASCII non-letter, so it separates words and b becomes B.
  const std::string in("a\0b", 3);
  EXPECT_EQ(TitleCase(in), std::string("A\0B", 3));
}

}  // namespace
}  // namespace tablor
