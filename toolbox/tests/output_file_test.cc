#include "toolbox/output_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <thread>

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

struct stat StatOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Writes `content` through an OutputFile in chunks of 64 KiB, as the programs stream it.
std::optional<std::string> WriteInChunks(const std::string& target, const std::string& content) {
  toolbox::OutputFile file(target);
  if (auto err = file.Open()) return err;
  for (size_t off = 0; off < content.size(); off += 65536) {
    if (auto err = file.Write(std::string_view(content).substr(off, 65536))) return err;
  }
  return file.Commit();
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

TEST(OutputFile, DanglingLinkGetsTheFileItPointsToCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "gen");
  std::filesystem::create_symlink("gen/second", dir / "first");
  std::filesystem::create_symlink("../gen/real.go", dir / "gen/second");  // relative to gen/
  mode_t old = umask(022);
  auto err = toolbox::WriteOutputFile((dir / "first").string(), "made");
  umask(old);
  ASSERT_FALSE(err) << *err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "first"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "gen/second"));
  EXPECT_EQ(ReadFile(dir / "gen/real.go"), "made");
  EXPECT_EQ(ModeOf(dir / "gen/real.go"), 0755u);

  std::filesystem::create_symlink("loop", dir / "loop");
  err = toolbox::WriteOutputFile((dir / "loop").string(), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + (dir / "loop").string() + ": too many levels of symbolic links");
}

// Every name of a file with several links sees the new content; a failure before the commit,
// even after more than a buffer of content, leaves every name with the old one.
TEST(OutputFile, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "old");
  std::filesystem::create_hard_link(dir / "VERSION", dir / "other");
  const ino_t inode = StatOf(dir / "VERSION").st_ino;
  {
    toolbox::OutputFile file((dir / "VERSION").string());
    ASSERT_FALSE(file.Open());
    ASSERT_FALSE(file.Write(std::string(3 << 20, 'x')));
  }
  EXPECT_EQ(ReadFile(dir / "other"), "old");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);

  for (size_t size : {size_t{5}, size_t{3 << 20}}) {
    std::string content(size, static_cast<char>('a' + size % 26));
    ASSERT_FALSE(WriteInChunks((dir / "VERSION").string(), content));
    EXPECT_TRUE(ReadFile(dir / "other") == content) << size;
    EXPECT_EQ(StatOf(dir / "VERSION").st_ino, inode);
    EXPECT_EQ(StatOf(dir / "VERSION").st_nlink, 2u);
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
  }
  ASSERT_FALSE(toolbox::WriteOutputFile((dir / "VERSION").string(), "1.2.3"));
  EXPECT_EQ(ReadFile(dir / "other"), "1.2.3");  // shorter than before: the rest is cut off
}

TEST(OutputFile, ReplacementKeepsOwnerGroupModeAndAttributes) {
  TempDir dir;
  testsupport::WriteFile(dir / "VERSION", "old");
  chmod((dir / "VERSION").c_str(), 0604);
  bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown((dir / "VERSION").c_str(), 65534, 65534), 0);
  bool attributes = setxattr((dir / "VERSION").c_str(), "user.origin", "kept", 4, 0) == 0;
  const ino_t inode = StatOf(dir / "VERSION").st_ino;
  ASSERT_FALSE(toolbox::WriteOutputFile((dir / "VERSION").string(), "new"));
  EXPECT_EQ(ReadFile(dir / "VERSION"), "new");
  struct stat st = StatOf(dir / "VERSION");
  EXPECT_NE(st.st_ino, inode);  // replaced, not rewritten
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  if (attributes) {
    char value[16];
    ssize_t n = getxattr((dir / "VERSION").c_str(), "user.origin", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<size_t>(n) : 0), "kept");
  }
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Names up to the file system's limit work, whether the file is new or replaced.
TEST(OutputFile, NamesUpToTheLimit) {
  TempDir dir;
  for (size_t length : {size_t{244}, size_t{250}, size_t{255}}) {
    std::string target = (dir / std::string(length, 'n')).string();
    ASSERT_FALSE(toolbox::WriteOutputFile(target, "first")) << length;
    auto err = WriteInChunks(target, std::string(3 << 20, 's'));
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(ReadFile(target)->size(), size_t{3 << 20});
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    std::filesystem::remove(target);
  }
  auto err = toolbox::WriteOutputFile((dir / std::string(256, 'n')).string(), "x");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->ends_with(": file name too long")) << *err;
}

// Devices and named pipes, and links to them, are written into and stay what they are.
TEST(OutputFile, DevicesAndPipesAreWrittenIntoNeverReplaced) {
  TempDir dir;
  const std::string content(3 << 20, 'p');

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  std::filesystem::create_symlink("pipe", dir / "pipelink");
  std::string received;
  std::thread reader([&] {
    int fd = open((dir / "pipe").c_str(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    close(fd);
  });
  std::optional<std::string> err;
  // The reader may not have opened the pipe yet; until it has, the open is refused at once.
  for (int tries = 0; tries < 5000; ++tries) {
    err = WriteInChunks((dir / "pipelink").string(), content);
    if (!err || !err->ends_with("named pipe has no reader")) break;
    usleep(1000);
  }
  reader.join();
  ASSERT_FALSE(err) << *err;
  EXPECT_TRUE(received == content);
  EXPECT_TRUE(S_ISFIFO(StatOf(dir / "pipe").st_mode));

  err = toolbox::WriteOutputFile((dir / "pipe").string(), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + (dir / "pipe").string() + ": named pipe has no reader");

  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = (dir / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  err = toolbox::WriteOutputFile(sock_path, "x");
  close(sock);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "open " + sock_path + ": is a socket");
  EXPECT_TRUE(S_ISSOCK(StatOf(dir / "sock").st_mode));

  // The write end of a pipe, named through /proc as /dev/stdout would be.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread drain([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  err = WriteInChunks("/proc/self/fd/" + std::to_string(fds[1]), content);
  close(fds[1]);
  drain.join();
  close(fds[0]);
  ASSERT_FALSE(err) << *err;
  EXPECT_TRUE(got == content);

  if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  std::filesystem::create_symlink("null", dir / "nulllink");
  for (const char* name : {"null", "nulllink"}) {
    err = WriteInChunks((dir / name).string(), content);
    ASSERT_FALSE(err) << *err;
  }
  struct stat st = StatOf(dir / "null");
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "nulllink"));
  EXPECT_EQ(EntriesIn(dir.path()), 5u);
}

// A file the program has open, named through /proc as /dev/stdout names it, is written through
// that descriptor where its offset stands: what came before stays, and O_APPEND appends.
TEST(OutputFile, OwnDescriptorNamedThroughProcIsWrittenAtItsOffset) {
  TempDir dir;
  const ino_t inode = [&] {
    testsupport::WriteFile(dir / "out", "old content");
    return StatOf(dir / "out").st_ino;
  }();
  for (const char* via : {"/proc/self/fd/", "/dev/fd/"}) {
    for (int flags : {O_APPEND, O_TRUNC}) {
      testsupport::WriteFile(dir / "out", "old content");
      int fd = open((dir / "out").c_str(), O_WRONLY | flags);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "H\n", 2), 2);
      auto err = toolbox::WriteOutputFile(via + std::to_string(fd), "new");
      ASSERT_EQ(write(fd, "T", 1), 1);
      close(fd);
      ASSERT_FALSE(err) << *err;
      EXPECT_EQ(ReadFile(dir / "out"), flags == O_APPEND ? "old contentH\nnewT" : "H\nnewT") << via;
      EXPECT_EQ(StatOf(dir / "out").st_ino, inode);
    }
  }
}

// With several links the file is rewritten in place, so a disk without room for the new content
// must fail before the old content is touched.
TEST(OutputFile, HardLinkedFileOnAFullDiskKeepsItsContent) {
  TempDir dir;
  testsupport::SmallDisk disk;
  if (auto why = disk.Mount(dir / "disk", 64))
    GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
  testsupport::WriteFile(dir / "disk" / "VERSION", "1.2.3");
  std::filesystem::create_hard_link(dir / "disk" / "VERSION", dir / "disk" / "other");
  const std::string target = (dir / "disk" / "VERSION").string();
  // Within the buffer (checked by reserving room), and beyond it (held in a temporary file).
  for (size_t size : {size_t{512 << 10}, size_t{3 << 20}}) {
    auto err = WriteInChunks(target, std::string(size, 'x'));
    ASSERT_TRUE(err) << size;
    EXPECT_EQ(*err, "write " + target + ": no space left on device");
    EXPECT_EQ(ReadFile(dir / "disk" / "other"), "1.2.3");
    EXPECT_EQ(EntriesIn(dir / "disk"), 2u);
  }
}

// A file mounted over its name cannot be renamed over; it is rewritten in place instead.
TEST(OutputFile, FileMountedOverItsNameIsRewrittenInPlace) {
  TempDir dir;
  testsupport::WriteFile(dir / "source", "old");
  testsupport::WriteFile(dir / "target", "hidden");
  if (mount((dir / "source").c_str(), (dir / "target").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  auto err = WriteInChunks((dir / "target").string(), std::string(3 << 20, 'm'));
  std::string seen = ReadFile(dir / "target").value_or("");
  umount2((dir / "target").c_str(), MNT_DETACH);
  ASSERT_FALSE(err) << *err;
  EXPECT_TRUE(seen == std::string(3 << 20, 'm'));
  EXPECT_TRUE(ReadFile(dir / "source") == std::string(3 << 20, 'm'));
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

}  // namespace
