/*
 * Tests ReadWholeFile on regular files, pipes and a named pipe. The result is a FileContent
 * carrying either the data or an error of the form "operation path: reason". An optional second
 * argument caps the size: longer input yields an error and no data, while input of exactly the cap
 * is accepted. Pipes are fed by a writer thread and read through /dev/fd paths, so no size is
 * known in advance.
 */
#include "tablor/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

using tablor::ReadWholeFile;
using testsupport::TempDir;

TEST(ReadWholeFile, EveryByteOfRegularFiles) {
  TempDir dir;
  // A NUL in the middle and a 0xff byte at the end check that every byte is kept as is, not cut at
  // a terminator.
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
  // The text is 288890 bytes, so the write finishes only as the reader drains the pipe. The thread
  // lets both sides run at once, and closing the write end marks the end of the data.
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

TEST(ReadWholeFile, RefusesMoreThanTheLimitFromFilesAndEndlessPipes) {
  TempDir dir;
  testsupport::WriteFile(dir / "ten", "0123456789");
  EXPECT_EQ(ReadWholeFile((dir / "ten").string(), 10).data, "0123456789");
  EXPECT_EQ(ReadWholeFile((dir / "ten").string(), 9).error,
            "read " + (dir / "ten").string() +
                ": longer than 9 bytes, the most a description may "
                "hold");

  // A named pipe whose writer never stops, as a device like /dev/zero would be: the reader gives
  // up once past the limit, and the writer then fails on the closed pipe.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Ignoring SIGPIPE makes write fail once the reader closes, which ends the loop instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    // Opening a FIFO for writing waits until ReadWholeFile opens it for reading.
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 16, '[');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  });
  tablor::FileContent got = ReadWholeFile(fifo, 1 << 20);
  writer.join();
  EXPECT_EQ(got.error, "read " + fifo +
                           ": longer than 1048576 bytes, the most a description may "
                           "hold");
  EXPECT_EQ(got.data, "");

  // Exactly the limit from a pipe is still whole.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string exact(1 << 20, 'x');
  // Exactly 1 << 20 bytes followed by end of input must not count as longer than the limit.
  std::thread exact_writer([&] {
    ASSERT_EQ(write(fds[1], exact.data(), exact.size()), static_cast<ssize_t>(exact.size()));
    close(fds[1]);
  });
  got = ReadWholeFile("/dev/fd/" + std::to_string(fds[0]), 1 << 20);
  exact_writer.join();
  close(fds[0]);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.data, exact);
}

TEST(ReadWholeFile, FailuresNameOperationPathAndReason) {
  // Errors use the lowercase system text; an empty path still gives "open " plus the empty path.
  TempDir dir;
  EXPECT_EQ(ReadWholeFile("").error, "open : no such file or directory");
  EXPECT_EQ(ReadWholeFile((dir / "missing").string()).error,
            "open " + (dir / "missing").string() + ": no such file or directory");
  EXPECT_EQ(ReadWholeFile(dir.path().string()).error,
            "read " + dir.path().string() + ": is a directory");
  testsupport::WriteFile(dir / "file", "[]");
  EXPECT_EQ(ReadWholeFile((dir / "file/x").string()).error,
            "open " + (dir / "file/x").string() + ": not a directory");
  // Skipped when running as root, since root can open a file even with mode 0.
  if (geteuid() != 0) {
    chmod((dir / "file").c_str(), 0);
    EXPECT_EQ(ReadWholeFile((dir / "file").string()).error,
              "open " + (dir / "file").string() + ": permission denied");
  }
}

}  // namespace
