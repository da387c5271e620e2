/*
 * Walk and Collect are tested directly on a temporary tree. Walk takes root paths and appends the
 * folders it finds depth-first to a list. Collect then opens those folders in that list's order
 * and appends a FoundFile for each non-folder entry. Each returns std::nullopt on success or an
 * error string, so Collect must be given Walk's list. The cases cover ordering, link handling,
 * repeated roots, kept descriptors, and errors from each stage.
 */
#include "stowlet/walk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// The paths of `files`, in order.
std::vector<std::string> Paths(const std::vector<stowlet::FoundFile>& files) {
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path);
  return paths;
}

class WalkTest : public testing::Test {
 protected:
  void File(const std::string& rel, const std::string& content = "") {
    fs::create_directories((tmp_ / rel).parent_path());
    testsupport::WriteFile(tmp_ / rel, content);
  }
  void Dir(const std::string& rel) { fs::create_directories(tmp_ / rel); }
  // Absolute path string for rel inside the temporary folder.
  std::string P(const std::string& rel) const { return (tmp_ / rel).string(); }

  testsupport::TempDir tmp_;
};

// The root is recorded exactly as typed ("t//"), while children get clean joined paths. Within a
// folder, names order bytewise: A (0x41) < a < a-b < b, and each folder is fully descended (a,
// then a/c) before its next sibling.
TEST_F(WalkTest, DepthFirstInByteOrderRootAsTyped) {
  File("t/b/x");
  File("t/a/c/y");
  Dir("t/A");
  Dir("t/a-b");
  File("t/a.txt");
  File("t/z");
  std::vector<std::string> dirs;
  ASSERT_EQ(stowlet::Walk({P("t") + "//"}, &dirs), std::nullopt);
  std::vector<std::string> want = {P("t") + "//", P("t/A"),   P("t/a"),
                                   P("t/a/c"),    P("t/a-b"), P("t/b")};
  // "a" comes before "a-b" because names, not whole paths, are ordered within a folder.
  EXPECT_EQ(dirs, want);

  // Collect lists files folder by folder in Walk's order: t's own a.txt and z, then t/a/c/y, then
  // t/b/x.
  std::vector<stowlet::FoundFile> files;
  ASSERT_EQ(stowlet::Collect(dirs, &files), std::nullopt);
  EXPECT_EQ(Paths(files),
            (std::vector<std::string>{P("t/a.txt"), P("t/z"), P("t/a/c/y"), P("t/b/x")}));
}

// A root that is a plain file or a link adds no folder, and links inside t are not entered.
TEST_F(WalkTest, SymbolicLinksAreNotFollowed) {
  File("real/inner/f");
  File("t/file");
  fs::create_directory_symlink(P("real"), P("t/linkdir"));
  fs::create_symlink(P("t/file"), P("t/linkfile"));
  fs::create_directory_symlink(P("real"), P("rootlink"));

  std::vector<std::string> dirs;
  ASSERT_EQ(stowlet::Walk({P("t"), P("t/file"), P("rootlink")}, &dirs), std::nullopt);
  EXPECT_EQ(dirs, std::vector<std::string>{P("t")});
  // A link to a folder is collected as a file, which cannot be read.
  std::vector<stowlet::FoundFile> files;
  EXPECT_EQ(stowlet::Collect(dirs, &files), "read " + P("t/linkdir") + ": is a directory");
  fs::remove(P("t/linkdir"));
  files.clear();
  ASSERT_EQ(stowlet::Collect(dirs, &files), std::nullopt);
  EXPECT_EQ(Paths(files), (std::vector<std::string>{P("t/file"), P("t/linkfile")}));
}

// kKeptOpen + 2 files named f100000 onward, so names share a length and byte order matches index
// order.
TEST_F(WalkTest, CollectKeepsTheFirstFilesOpen) {
  // Names of equal length, so that the order found is the order made.
  const size_t n = stowlet::kKeptOpen + 2;
  for (size_t i = 0; i < n; ++i) File("t/f" + std::to_string(100000 + i), std::to_string(i));
  std::vector<std::string> dirs;
  ASSERT_EQ(stowlet::Walk({P("t")}, &dirs), std::nullopt);
  std::vector<stowlet::FoundFile> files;
  ASSERT_EQ(stowlet::Collect(dirs, &files), std::nullopt);
  ASSERT_EQ(files.size(), n);
  // The kept descriptor is the file that was checked, whatever its path names by now.
  fs::remove(P("t/f100000"));
  char buf[8];
  EXPECT_EQ(pread(files[0].fd.get(), buf, sizeof buf, 0), 1);
  EXPECT_EQ(buf[0], '0');
  // No more than half the descriptor limit is kept open.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // For example, a limit of 1024 allows at most 512 kept descriptors. Files past the kept count
  // must have no open descriptor.
  const size_t kept = std::min<size_t>(stowlet::kKeptOpen, limit.rlim_cur / 2);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(files[i].fd.is_open(), i < kept) << i;
}

TEST_F(WalkTest, RepeatedAndNestedRootsAreWalkedAgain) {
  File("t/s/f");
  std::vector<std::string> dirs;
  // Each root is walked in full again: t gives t and t/s, t/s gives t/s, and t gives t and t/s.
  ASSERT_EQ(stowlet::Walk({P("t"), P("t/s"), P("t")}, &dirs), std::nullopt);
  EXPECT_EQ(dirs, (std::vector<std::string>{P("t"), P("t/s"), P("t/s"), P("t"), P("t/s")}));
}

TEST_F(WalkTest, MissingRootIsAnError) {
  std::vector<std::string> dirs;
  EXPECT_EQ(stowlet::Walk({P("nope")}, &dirs),
            "lstat " + P("nope") + ": no such file or directory");
  File("f");
  EXPECT_EQ(stowlet::Walk({P("f/x")}, &dirs), "lstat " + P("f/x") + ": not a directory");
}

// Walk succeeded, then t/gone was removed, so Collect fails opening it.
TEST_F(WalkTest, FolderGoneBeforeCollectingIsAnError) {
  File("t/gone/f");
  std::vector<std::string> dirs;
  ASSERT_EQ(stowlet::Walk({P("t")}, &dirs), std::nullopt);
  fs::remove_all(P("t/gone"));
  std::vector<stowlet::FoundFile> files;
  EXPECT_EQ(stowlet::Collect(dirs, &files), "open " + P("t/gone") + ": no such file or directory");
}

// The temporary folder is set to 0755 so it stays traversable inside AsUnprivileged. Walk records
// t/locked without entering it and still reaches t/z. Collect then fails on opening t/locked, and
// the "walk: " prefix would show a failure in the first stage instead.
TEST_F(WalkTest, UnlistableFolderIsRecordedButNotEntered) {
  chmod(tmp_.path().c_str(), 0755);
  File("t/a/f");
  File("t/locked/inner/f");
  File("t/z/f");
  for (auto p : {"t", "t/a", "t/z", "t/locked/inner"}) chmod(P(p).c_str(), 0755);
  chmod(P("t/locked").c_str(), 0);
  std::string result = testsupport::AsUnprivileged([&] {
    std::vector<std::string> dirs;
    if (auto err = stowlet::Walk({P("t")}, &dirs)) return "walk: " + *err;
    std::string joined;
    for (const auto& d : dirs) joined += d + ";";
    std::vector<stowlet::FoundFile> files;
    auto err = stowlet::Collect(dirs, &files);
    return joined + "|" + err.value_or("no error");
  });
  EXPECT_EQ(result, P("t") + ";" + P("t/a") + ";" + P("t/locked") + ";" + P("t/z") + ";|open " +
                        P("t/locked") + ": permission denied");
}

}  // namespace
