/*
 * Table tests of CleanPath, JoinPath and BaseName. Each row pairs an input with the expected
 * output. The rows cover ".." elements that cannot be popped, ".." right after a leading "/", and
 * names that merely begin with dots.
 */
#include "stowlet/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanPath, LexicalRules) {
  // Relative paths keep ".." elements that have nothing to pop, while rooted paths drop them, so
  // "/../a/../.." cleans to "/".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"./assets/", "assets"},
      {"./assets//img/./x.png", "assets/img/x.png"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"../a/..", ".."},
      {"/..", "/"},
      {"/../a/../..", "/"},
      {"/a/b/../../..", "/"},
      {"a/b/c/../../..", "."},
      {"...", "..."},
      {"a/.b/..c/", "a/.b/..c"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(stowlet::CleanPath(in), want) << in;
}

TEST(JoinPath, JoinsAndCleans) {
  EXPECT_EQ(stowlet::JoinPath("./assets/", "a.txt"), "assets/a.txt");
  EXPECT_EQ(stowlet::JoinPath("/", "etc"), "/etc");
  EXPECT_EQ(stowlet::JoinPath(".", "x"), "x");
  // The join is cleaned as a whole: "a/../.." loses "a" and keeps one "..".
  EXPECT_EQ(stowlet::JoinPath("a/..", ".."), "..");
  // Quotes and backslashes are ordinary name characters to the path helpers.
  EXPECT_EQ(stowlet::JoinPath("dir", "with\\back\"quote"), "dir/with\\back\"quote");
  // An empty side is left out, so no leading "/" appears, and the other side is still cleaned.
  EXPECT_EQ(stowlet::JoinPath("", "b/"), "b");
  EXPECT_EQ(stowlet::JoinPath("a", ""), "a");
}

TEST(BaseName, LastElement) {
  // Trailing slashes are ignored, and a path of slashes only gives "/".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {"stowlet", "stowlet"},
      {"./stowlet", "stowlet"},
      {"/usr/local/bin/stowlet", "stowlet"},
      {"bin/stowlet/", "stowlet"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(stowlet::BaseName(in), want) << in;
}

}  // namespace
