/*
 * Tests the file helpers in a temporary directory. FileExists is tried on a file, a directory, a
 * missing path, an empty path, a named pipe and a file without permissions. The error helpers are
 * checked for the lower-case "op path: reason" message form.
 */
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
  // An empty path cannot be opened, so it counts as missing.
  EXPECT_FALSE(toolbox::FileExists(""));
}

TEST(FileExists, NamedPipeWithoutWriterDoesNotBlock) {
  TempDir dir;
  // A pipe with no writer would make a plain read-only open wait, so this test finishes only
  // because the open does not block.
  ASSERT_EQ(mkfifo((dir / "VERSION").c_str(), 0644), 0);
  EXPECT_TRUE(toolbox::FileExists((dir / "VERSION").string()));
}

TEST(FileExists, UnreadableFileCountsAsMissing) {
  TempDir dir;
  // The directory must be searchable by the unprivileged user, or both lookups would fail for that
  // reason alone.
  chmod(dir.path().c_str(), 0755);
  testsupport::WriteFile(dir / "readable", "1.2.3");
  testsupport::WriteFile(dir / "VERSION", "1.2.3");
  chmod((dir / "readable").c_str(), 0644);
  // Mode 0 leaves VERSION present but unreadable to anyone except root.
  chmod((dir / "VERSION").c_str(), 0);
  // Root reads every file, so the check runs as an unprivileged user then.
  const std::string found = testsupport::AsUnprivileged([&] {
    return std::string(toolbox::FileExists((dir / "readable").string()) ? "readable " : "") +
           (toolbox::FileExists((dir / "VERSION").string()) ? "VERSION" : "");
  });
  // Only the readable file is reported, because the unreadable one counts as missing.
  EXPECT_EQ(found, "readable ");
}

TEST(SysError, LowerCaseSystemReasonAfterOperationAndPath) {
  // The reason follows the operation and path with its first letter lower-cased, which ErrnoText
  // also shows on its own.
  EXPECT_EQ(toolbox::SysError("open", "tables.json", ENOENT),
            "open tables.json: no such file or directory");
  EXPECT_EQ(toolbox::SysError("read", "VERSION", EISDIR), "read VERSION: is a directory");
  EXPECT_EQ(toolbox::ErrnoText(EACCES), "permission denied");
  EXPECT_EQ(toolbox::ErrnoText(ENOSPC), "no space left on device");
}

}  // namespace
