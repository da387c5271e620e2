/*
 * Tests AssetWriter and WriteManifest in a temporary directory. The expected asset source is built
 * from GoStringLiteral and Base64Encode, and the writer must produce it byte for byte at every
 * block size. Failed adds must leave an existing target as it was, with no extra file in the
 * folder. The manifest must hold the paths unescaped, one per line.
 */
#include "stowlet/pack.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "stowlet/base64.h"
#include "stowlet/go_literal.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// The seed is the file size here, so each file's content is fixed by its size.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Sorted entry names of `dir`, so a leftover temporary file shows up as an extra name.
std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class AssetWriterTest : public testing::Test {
 protected:
  std::string P(const std::string& rel) const { return (tmp_ / rel).string(); }
  testsupport::TempDir tmp_;
};

TEST_F(AssetWriterTest, StreamsEveryBlockSizeToTheSameText) {
  fs::create_directory(P("in"));
  std::vector<std::string> paths;
  std::string entries;
  // Sizes around the block sizes used below, so that groups are split across reads.
  for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 100, 4096, 70001}) {
    std::string path = P("in/f" + std::to_string(n));
    std::string content = RandomBytes(n, static_cast<unsigned>(n));
    testsupport::WriteFile(path, content);
    paths.push_back(path);
    entries += "\t\t\t" + stowlet::GoStringLiteral(path) + ": \"" + stowlet::Base64Encode(content) +
               "\",\n";
  }
  const std::string want =
      "package main\n\nvar mapOfAssets = map[string]string{\n" + entries + "}\n";
  // Blocks 4 and 7 round down to 3 and 6 in the writer. 3 << 20 is larger than every file, so each
  // file is then read in one piece.
  for (size_t block : {3, 4, 6, 7, 4096, 65536, 3 << 20}) {
    stowlet::AssetWriter writer(P("out.go"), block);
    ASSERT_EQ(writer.Open(), std::nullopt);
    for (const auto& p : paths) ASSERT_EQ(writer.Add(p), std::nullopt) << p;
    ASSERT_EQ(writer.Commit(), std::nullopt);
    EXPECT_EQ(testsupport::ReadFile(P("out.go")), want) << "block " << block;
  }
}

TEST_F(AssetWriterTest, FailedReadLeavesTargetAndNoTemporaryFile) {
  testsupport::WriteFile(P("out.go"), "old");
  testsupport::WriteFile(P("ok"), "data");
  fs::create_directory(P("sub"));
  fs::create_symlink(P("sub"), P("dirlink"));
  fs::create_symlink(P("nothing"), P("dangling"));
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  // A link to a directory and a FIFO are refused when read. A dangling link already fails when
  // opened.
  const std::pair<std::string, std::string> cases[] = {
      {P("dirlink"), "read " + P("dirlink") + ": is a directory"},
      {P("dangling"), "open " + P("dangling") + ": no such file or directory"},
      {P("fifo"), "read " + P("fifo") + ": not a regular file"},
  };
  for (const auto& [path, want] : cases) {
    {
      stowlet::AssetWriter writer(P("out.go"));
      ASSERT_EQ(writer.Open(), std::nullopt);
      ASSERT_EQ(writer.Add(P("ok")), std::nullopt);
      EXPECT_EQ(writer.Add(path), want);
    }
    EXPECT_EQ(testsupport::ReadFile(P("out.go")), "old");
    // Any temporary file left by the failed writer would appear here as an extra name.
    EXPECT_EQ(FolderNames(tmp_.path()),
              (std::vector<std::string>{"dangling", "dirlink", "fifo", "ok", "out.go", "sub"}));
  }
}

TEST_F(AssetWriterTest, ManifestListsPathsOnePerLine) {
  ASSERT_EQ(stowlet::WriteManifest(P("m"), {"a\"b", "c\\d", "e\nf"}), std::nullopt);
  EXPECT_EQ(testsupport::ReadFile(P("m")), "a\"b\nc\\d\ne\nf\n");
  // An empty list still writes the file, with no content.
  ASSERT_EQ(stowlet::WriteManifest(P("m"), {}), std::nullopt);
  EXPECT_EQ(testsupport::ReadFile(P("m")), "");
}

}  // namespace
