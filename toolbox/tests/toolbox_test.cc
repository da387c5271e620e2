#include "toolbox/toolbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

using testsupport::TempDir;

TEST(FileExists, OpenableFilesAndFoldersCountMissingOnesDoNot) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.2.3");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_TRUE(toolbox::FileExists((dir / "VERSION").string()));
  EXPECT_TRUE(toolbox::FileExists((dir / "folder").string()));
  EXPECT_FALSE(toolbox::FileExists((dir / "missing").string()));
  EXPECT_FALSE(toolbox::FileExists(""));
}

TEST(FileExists, NamedPipeWithoutWriterDoesNotBlock) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "VERSION").c_str(), 0644), 0);
  EXPECT_TRUE(toolbox::FileExists((dir / "VERSION").string()));
}

TEST(FileExists, UnreadableFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "1.2.3");
  chmod((dir / "VERSION").c_str(), 0);
  EXPECT_FALSE(toolbox::FileExists((dir / "VERSION").string()));
}

TEST(SysError, LowerCaseSystemReasonAfterOperationAndPath) {
  EXPECT_EQ(toolbox::SysError("open", "tables.json", ENOENT),
            "open tables.json: no such file or directory");
  EXPECT_EQ(toolbox::SysError("read", "VERSION", EISDIR), "read VERSION: is a directory");
  EXPECT_EQ(toolbox::ErrnoText(EACCES), "permission denied");
  EXPECT_EQ(toolbox::ErrnoText(ENOSPC), "no space left on device");
}

}  // namespace
