#include "toolbox/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/support/small_disk.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

size_t EntriesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(OutputFile, NewFileGetsContentAndDefaultModeLessUmask) {
  TempDir dir;
  mode_t old = umask(022);
  auto err = toolbox::WriteOutputFile((dir / "out").string(), "hello");
  umask(027);
  auto err2 = toolbox::WriteOutputFile((dir / "out2").string(), "x");
  umask(old);
  ASSERT_FALSE(err) << *err;
  ASSERT_FALSE(err2) << *err2;
  EXPECT_EQ(ReadFile(dir / "out"), "hello");
  EXPECT_EQ(ModeOf(dir / "out"), 0755u);
  EXPECT_EQ(ModeOf(dir / "out2"), 0750u);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(OutputFile, ExistingFileKeepsItsPermissionBits) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "old content that is longer");
  chmod((dir / "VERSION").c_str(), 0640);
  ASSERT_FALSE(toolbox::WriteOutputFile((dir / "VERSION").string(), "1.0.0"));
  EXPECT_EQ(ReadFile(dir / "VERSION"), "1.0.0");
  EXPECT_EQ(ModeOf(dir / "VERSION"), 0640u);
}

TEST(OutputFile, UncommittedWriteLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  testsupport::WriteFile(dir / "target", "precious");
  {
    toolbox::OutputFile file((dir / "target").string());
    ASSERT_FALSE(file.Open());
    ASSERT_FALSE(file.Write(std::string(3 << 20, 'x')));  // past the buffer, so bytes hit disk
  }
  EXPECT_EQ(ReadFile(dir / "target"), "precious");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(OutputFile, LargeAndSmallWritesKeepTheirOrder) {
  TempDir dir;
  toolbox::OutputFile file((dir / "big").string());
  ASSERT_FALSE(file.Open());
  std::string expected;
  for (size_t size : {10u, 2u << 20, 7u, 1u << 20, 3u}) {
    std::string chunk(size, static_cast<char>('a' + expected.size() % 26));
    expected += chunk;
    ASSERT_FALSE(file.Write(chunk));
  }
  ASSERT_FALSE(file.Commit());
  EXPECT_EQ(ReadFile(dir / "big"), expected);
}

TEST(OutputFile, MissingFolderIsReportedWithTheTargetName) {
  TempDir dir;
  std::string target = (dir / "no-such-folder" / "assets.go").string();
  auto err = toolbox::WriteOutputFile(target, "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + target + ": no such file or directory");
}

TEST(OutputFile, SymbolicLinkIsKeptAndItsTargetReplaced) {
  TempDir dir;
  testsupport::WriteFile(dir / "real", "old");
  std::filesystem::create_symlink("real", dir / "link");
  ASSERT_FALSE(toolbox::WriteOutputFile((dir / "link").string(), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "real"), "new");
}

TEST(OutputFile, FullDiskFailsAndLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  testsupport::SmallDisk disk;
  if (auto why = disk.Mount(dir / "disk", 64))
    GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
  testsupport::WriteFile(dir / "disk" / "VERSION", "1.2.3");
  auto err =
      toolbox::WriteOutputFile((dir / "disk" / "VERSION").string(), std::string(1 << 20, 'x'));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "write " + (dir / "disk" / "VERSION").string() + ": no space left on device");
  EXPECT_EQ(ReadFile(dir / "disk" / "VERSION"), "1.2.3");
  EXPECT_EQ(EntriesIn(dir / "disk"), 1u);
}

TEST(OutputFile, ReadOnlyFolderFailsAndLeavesTargetAlone) {
  TempDir dir;
  testsupport::SmallDisk disk;
  if (auto why = disk.Mount(dir / "disk", 64))
    GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
  testsupport::WriteFile(dir / "disk" / "VERSION", "1.2.3");
  ASSERT_EQ(disk.MakeReadOnly(), std::nullopt);
  auto err = toolbox::WriteOutputFile((dir / "disk" / "VERSION").string(), "9.9.9");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + (dir / "disk" / "VERSION").string() + ": read-only file system");
  EXPECT_EQ(ReadFile(dir / "disk" / "VERSION"), "1.2.3");
  EXPECT_EQ(EntriesIn(dir / "disk"), 1u);
}

}  // namespace
