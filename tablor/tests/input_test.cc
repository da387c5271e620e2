#include "tablor/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

using tablor::ReadWholeFile;
using testsupport::TempDir;

TEST(ReadWholeFile, EveryByteOfRegularFiles) {
  TempDir dir;
  std::string big(300000, 'x');
  big[12345] = '\0';
  big.back() = '\xff';
  testsupport::WriteFile(dir / "big", big);
  testsupport::WriteFile(dir / "empty", "");
  tablor::FileContent got = ReadWholeFile((dir / "big").string());
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.data, big);
  got = ReadWholeFile((dir / "empty").string());
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.data, "");
}

TEST(ReadWholeFile, PipesOfUnknownSizeGrowTheBlock) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text;
  for (int i = 0; i < 50000; ++i) text += std::to_string(i) + ",";
  std::thread writer([&] {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
  });
  tablor::FileContent got = ReadWholeFile("/dev/fd/" + std::to_string(fds[0]));
  writer.join();
  close(fds[0]);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.data, text);
}

TEST(ReadWholeFile, FailuresNameOperationPathAndReason) {
  TempDir dir;
  EXPECT_EQ(ReadWholeFile("").error, "open : no such file or directory");
  EXPECT_EQ(ReadWholeFile((dir / "missing").string()).error,
            "open " + (dir / "missing").string() + ": no such file or directory");
  EXPECT_EQ(ReadWholeFile(dir.path().string()).error,
            "read " + dir.path().string() + ": is a directory");
  testsupport::WriteFile(dir / "file", "[]");
  EXPECT_EQ(ReadWholeFile((dir / "file/x").string()).error,
            "open " + (dir / "file/x").string() + ": not a directory");
  if (geteuid() != 0) {
    chmod((dir / "file").c_str(), 0);
    EXPECT_EQ(ReadWholeFile((dir / "file").string()).error,
              "open " + (dir / "file").string() + ": permission denied");
  }
}

}  // namespace
