#include "toolbox/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/support/small_disk.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunResult;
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
  if (root) {
    ASSERT_EQ(chown((dir / "VERSION").c_str(), 65534, 65534), 0);
  }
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

// Everything about a file besides its content that a rewrite has to keep.
struct Kept {
  nlink_t links = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  int flags = -1;  // inode flags (chattr); -1 where the file system has none
  std::map<std::string, std::string> attributes;
  bool operator==(const Kept&) const = default;
};

Kept KeptOf(const std::filesystem::path& p) {
  Kept k;
  struct stat st = StatOf(p);
  k.links = st.st_nlink;
  k.uid = st.st_uid;
  k.gid = st.st_gid;
  k.mode = st.st_mode & 07777;
  int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0) << p;
  if (ioctl(fd, FS_IOC_GETFLAGS, &k.flags) != 0) k.flags = -1;
  char names[4096], value[4096];
  ssize_t n = flistxattr(fd, names, sizeof names);
  for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
    ssize_t v = fgetxattr(fd, names + i, value, sizeof value);
    k.attributes[names + i] = std::string(value, v > 0 ? static_cast<size_t>(v) : 0);
  }
  close(fd);
  return k;
}

// Sets inode flags on `p` as chattr +... does.
void AddFlags(const std::filesystem::path& p, int add) {
  int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << p;
  int flags = 0;
  ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << std::strerror(errno);
  flags |= add;
  ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
  close(fd);
}

// An access control list in the kernel's form: owner rw, user `uid` rw, group r, mask rw, others
// nothing.
std::string Acl(uint32_t uid) {
  std::string acl("\x02\0\0\0", 4);
  auto add = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    acl.append(reinterpret_cast<const char*>(&id), 4);
  };
  add(0x01, 6, ~0u);
  add(0x02, 6, uid);
  add(0x04, 4, ~0u);
  add(0x10, 6, ~0u);
  add(0x20, 0, ~0u);
  return acl;
}

// Fills the file system at `p`'s folder with the file `p` until `leave` bytes are free.
void Fill(const std::filesystem::path& p, off_t leave) {
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(1 << 16, 'f');
  off_t size = 0;
  for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
  ASSERT_EQ(errno, ENOSPC);
  ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, size - leave)), 0);
  close(fd);
}

enum class Disk { kMemory, kExt2 };

// One output case: a file system, what stands in its folder `out`, and the run that writes
// out/assets.go and its manifest (stowlet) or out/VERSION (version).
struct OutputCase {
  std::string label;
  Disk disk;
  size_t kib;                                               // size of the file system
  bool stowlet;                                             // else version maint
  size_t packed;                                            // stowlet: bytes of the file packed
  std::function<void(const std::filesystem::path&)> setup;  // prepares `out`
  std::string error;  // the error the run ends with; empty where it succeeds
};

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the case: on failure every old byte and attribute stays and nothing is added to the
// folder; on success the outputs hold what the program writes into an empty folder, and every
// file that was there keeps its links, owner, mode, flags and attributes.
void RunOutputCase(const OutputCase& c) {
  SCOPED_TRACE(c.label);
  TempDir tmp;
  testsupport::SmallDisk disk;
  const std::filesystem::path out = tmp / "out";
  auto why = c.disk == Disk::kExt2 ? disk.MountExt2(out, c.kib) : disk.Mount(out, c.kib);
  ASSERT_EQ(why, std::nullopt);
  std::filesystem::create_directory(tmp / "in");
  testsupport::WriteFile(tmp / "in/f", std::string(c.packed, 'p'));
  testsupport::RunOptions options;
  options.cwd = tmp.path();
  options.argv0 = "stowlet";
  std::map<std::string, std::string> want;  // what a successful run leaves
  if (c.stowlet) {
    std::filesystem::create_directory(tmp / "ref");
    ASSERT_EQ(testsupport::Run(STOWLET_BIN, {"-d", "in", "-o", "ref/assets.go"}, options).status,
              0);
    want["assets.go"] = ReadFile(tmp / "ref/assets.go").value();
    want["assets.go.manifest"] = ReadFile(tmp / "ref/assets.go.manifest").value();
  } else {
    testsupport::WriteFile(out / "VERSION", "1.2.0");
    want["VERSION"] = "1.2.1";
  }
  c.setup(out);

  struct Old {
    std::string content;
    Kept kept;
    ino_t inode;
  };
  std::map<std::string, Old> before;
  for (const auto& name : Names(out)) {
    if (!std::filesystem::is_regular_file(out / name)) continue;
    before[name] = {ReadFile(out / name).value(), KeptOf(out / name), StatOf(out / name).st_ino};
  }
  auto listing = Names(out);

  RunResult r;
  if (c.stowlet) {
    r = testsupport::Run(STOWLET_BIN, {"-d", "in", "-o", "out/assets.go"}, options);
  } else {
    options.cwd = out;
    options.env["TERM"] = "dumb";
    r = testsupport::Run(VERSION_BIN, {"maint"}, options);
  }

  if (!c.error.empty()) {
    EXPECT_EQ(r.status, 1);
    if (c.stowlet) {
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.ends_with(" " + c.error + "\n")) << r.err;
    } else {
      EXPECT_EQ(r.out, "io.zorvik.dev.version 1.0.0\n[error] " + c.error + "\n");
    }
    EXPECT_EQ(Names(out), listing);
    for (const auto& [name, old] : before) {
      EXPECT_TRUE(ReadFile(out / name) == old.content) << name;
      EXPECT_EQ(KeptOf(out / name), old.kept) << name;
    }
    return;
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& [name, content] : want) {
    EXPECT_TRUE(ReadFile(out / name) == content) << name;
    listing.push_back(name);
  }
  std::sort(listing.begin(), listing.end());
  listing.erase(std::unique(listing.begin(), listing.end()), listing.end());
  EXPECT_EQ(Names(out), listing);
  const std::string target = c.stowlet ? "assets.go" : "VERSION";
  for (const auto& [name, old] : before) {
    EXPECT_EQ(KeptOf(out / name), old.kept) << name;
    // Other names of the target see the new content; anything else keeps its own.
    if (old.inode == before[target].inode) {
      EXPECT_TRUE(ReadFile(out / name) == want[target]) << name;
    } else if (!want.contains(name)) {
      EXPECT_TRUE(ReadFile(out / name) == old.content) << name;
    }
  }
}

// Every output case, on a small tmpfs and on an ext2 image (a disk without fallocate, with inode
// flags); the ext2 rows are skipped where no loop device can be had.
TEST(OutputFiles, OnSmallDisks) {
  TempDir probe;
  testsupport::SmallDisk memory, ext2;
  if (auto why = memory.Mount(probe / "memory", 64))
    GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
  const auto no_ext2 = ext2.MountExt2(probe / "ext2", 256);
  const OutputCase cases[] = {
      // The new content fits beside the old one; a staging copy beside it would not.
      {"hard-linked file grows on a 4 MiB disk", Disk::kMemory, 4096, true, 2'000'000,
       [](const auto& out) {
         testsupport::WriteFile(out / "assets.go", std::string(2'500'000, 'o'));
         std::filesystem::create_hard_link(out / "assets.go", out / "other");
       },
       ""},
      {"full disk", Disk::kMemory, 256, true, 400'000,
       [](const auto& out) {
         testsupport::WriteFile(out / "assets.go", "old source");
         testsupport::WriteFile(out / "assets.go.manifest", "old manifest");
       },
       "write out/assets.go: no space left on device"},
      {"file without write permission, also for root", Disk::kMemory, 256, false, 0,
       [](const auto& out) { chmod((out / "VERSION").c_str(), 0444); },
       "open VERSION: permission denied"},
      // ext2 has no fallocate: the part beyond the old end is written first and cut off again.
      {"hard-linked file grows on a nearly full disk", Disk::kExt2, 2048, true, 600'000,
       [](const auto& out) {
         testsupport::WriteFile(out / "assets.go", std::string(300'000, 'o'));
         std::filesystem::create_hard_link(out / "assets.go", out / "other");
         testsupport::WriteFile(out / "assets.go.manifest", "old manifest");
         Fill(out / "filler", 32 << 10);
       },
       "write out/assets.go: no space left on device"},
      // A folder that takes new names but lets none go: rewritten in place, the new manifest
      // linked in, nothing left behind.
      {"folder with chattr +a", Disk::kExt2, 1024, true, 1000,
       [](const auto& out) {
         testsupport::WriteFile(out / "assets.go", "old source");
         AddFlags(out, FS_APPEND_FL);
       },
       ""},
      {"inode flags, owner, mode, ACL and attributes", Disk::kExt2, 1024, false, 0,
       [](const auto& out) {
         const auto version = out / "VERSION";
         ASSERT_EQ(chown(version.c_str(), testsupport::kNobody, testsupport::kNobody), 0);
         std::string acl = Acl(1234);
         for (auto [name, value] : {std::pair<std::string, std::string>{"user.origin", "kept"},
                                    {"trusted.origin", "kept"},
                                    {"system.posix_acl_access", acl}}) {
           ASSERT_EQ(setxattr(version.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
               << name << ": " << std::strerror(errno);
         }
         AddFlags(version, FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL);
       },
       ""},
      {"chattr +i file", Disk::kExt2, 1024, false, 0,
       [](const auto& out) { AddFlags(out / "VERSION", FS_IMMUTABLE_FL); },
       "open VERSION: operation not permitted"},
      {"chattr +a file", Disk::kExt2, 1024, false, 0,
       [](const auto& out) { AddFlags(out / "VERSION", FS_APPEND_FL); },
       "open VERSION: operation not permitted"},
  };
  for (const auto& c : cases) {
    if (c.disk == Disk::kExt2 && no_ext2) {
      std::cout << "[ SKIPPED  ] " << c.label
                << ": cannot mount an ext2 image through a loop device here: " << *no_ext2 << "\n";
      continue;
    }
    RunOutputCase(c);
  }
}

// What the shell or the program wrote to standard output before stays when the output is named
// through /proc (here a link to /dev/stdout, so that the manifest goes beside it): >> keeps the
// file's old content, > keeps the line before, and a pipe still gets it all.
TEST(OutputFiles, StandardOutputKeepsWhatCameBefore) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "in");
  testsupport::WriteFile(tmp / "in/f", "hello");
  testsupport::RunOptions options;
  options.cwd = tmp.path();
  options.argv0 = "stowlet";
  ASSERT_EQ(testsupport::Run(STOWLET_BIN, {"-d", "in", "-o", "ref.go"}, options).status, 0);
  const std::string go = ReadFile(tmp / "ref.go").value();
  const std::string info = "[info] created out\n[info] created out.manifest\ncomplete!\n";
  std::filesystem::create_symlink("/dev/stdout", tmp / "out");
  for (std::string redirect : {">>", ">"}) {
    testsupport::WriteFile(tmp / "f", "old\n");
    auto r = testsupport::Run(
        "/bin/sh", {"-c", "{ echo H; \"$0\" -d in -o out; } " + redirect + " f", STOWLET_BIN},
        options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(tmp / "f"), (redirect == ">>" ? "old\nH\n" : "H\n") + go + info);
    EXPECT_EQ(ReadFile(tmp / "out.manifest"), "in/f\n");
  }
  auto r = testsupport::Run(STOWLET_BIN, {"-d", "in", "-o", "out"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, go + info);
}

// A named pipe output swapped for a link to a regular file while the program runs, at many
// points of the run (each system call on the output's name slowed down, so that the swap falls
// before different ones): the program writes into the pipe it opened, or treats the link as any
// linked output and replaces the file behind it; it never rewrites that file in place.
TEST(OutputFiles, PipeSwappedForALinkDuringTheRun) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir tmp;
  std::filesystem::create_directory(tmp / "in");
  testsupport::WriteFile(tmp / "in/f", "hello");
  testsupport::RunOptions options;
  options.cwd = tmp.path();
  // LeakSanitizer cannot run under a tracer; the other tests check for leaks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  const std::vector<std::string> args = {
      "-qq", "-o",        "/dev/null", "-P", "out", "-e", "inject=all:delay_enter=50000",
      "--",  STOWLET_BIN, "-d",        "in", "-o",  "out"};
  // A first run into a new file: what is written, and how long a slowed run takes.
  auto start = std::chrono::steady_clock::now();
  auto r = testsupport::Run("/usr/bin/strace", args, options);
  auto took = std::chrono::steady_clock::now() - start;
  if (r.status != 0) GTEST_SKIP() << "strace cannot slow the program down here: " << r.err;
  const std::string go = ReadFile(tmp / "out").value();

  int into_pipe = 0, replaced = 0;
  constexpr int kPoints = 8;
  for (int i = 0; i <= 2 * kPoints; ++i) {
    std::filesystem::remove(tmp / "out");
    std::filesystem::remove(tmp / "out.manifest");
    ASSERT_EQ(mkfifo((tmp / "out").c_str(), 0644), 0);
    testsupport::WriteFile(tmp / "victim", "precious");
    const ino_t inode = StatOf(tmp / "victim").st_ino;
    std::filesystem::create_symlink("victim", tmp / "next");
    int reader = open((tmp / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto run = testsupport::Start("/usr/bin/strace", args, options);
    std::this_thread::sleep_for(took * i / kPoints);
    ASSERT_EQ(rename((tmp / "next").c_str(), (tmp / "out").c_str()), 0);
    r = testsupport::Wait(run);
    std::string got(go.size() + 1, '\0');
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(r.status, 0) << i << r.err;
    if (!got.empty()) {
      ++into_pipe;
      EXPECT_EQ(got, go) << i;
      EXPECT_EQ(ReadFile(tmp / "victim"), "precious") << i;
    } else {
      ++replaced;
      EXPECT_EQ(ReadFile(tmp / "victim"), go) << i;
      EXPECT_NE(StatOf(tmp / "victim").st_ino, inode) << i << ": rewritten in place";
    }
  }
  // The swap fell both before and after the open.
  EXPECT_GT(into_pipe, 0);
  EXPECT_GT(replaced, 0);
}

}  // namespace
