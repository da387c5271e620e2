// Large, deep and full-disk cases, run against the built program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "stowlet/base64.h"
#include "tests/support/run.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

const std::string kHeader = "package main\n\nvar mapOfAssets = map[string]string{\n";

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectFatal(const std::string& err, const std::string& error) {
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  ASSERT_TRUE(std::regex_search(err, stamp)) << err;
  EXPECT_EQ(err.substr(20), error + "\n");
}

class RobustnessTest : public testing::Test {
 protected:
  testsupport::RunResult Stowlet(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.cwd = tmp_.path();
    options.argv0 = "stowlet";
    return testsupport::Run(STOWLET_BIN, args, options);
  }
  testsupport::TempDir tmp_;
};

TEST_F(RobustnessTest, TwentyThousandFilesInOneFolder) {
  fs::create_directories(tmp_ / "many");
  std::string want_manifest;
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back("f" + std::to_string(i));
  int dir = open((tmp_ / "many").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const auto& n : names) {
    int fd = openat(dir, n.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, n.data(), n.size()), static_cast<ssize_t>(n.size()));
    close(fd);
  }
  close(dir);
  std::sort(names.begin(), names.end());
  std::string want_source = kHeader;
  for (const auto& n : names) {
    want_manifest += "many/" + n + "\n";
    want_source += "\t\t\t\"many/" + n + "\": \"" + stowlet::Base64Encode(n) + "\",\n";
  }
  want_source += "}\n";
  auto r = Stowlet({"-d", "many"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(testsupport::ReadFile(tmp_ / "assets.go.manifest") == want_manifest);
  EXPECT_TRUE(testsupport::ReadFile(tmp_ / "assets.go") == want_source);
}

TEST_F(RobustnessTest, TreeDeeperThanThePathLimit) {
  // 1,500 levels of "dir/" give paths longer than the kernel takes in one piece.
  const int depth = 1500;
  int cur = open(tmp_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(cur, 0);
  ASSERT_EQ(mkdirat(cur, "deep", 0755), 0);
  for (int i = 0; i <= depth; ++i) {
    int next = openat(cur, i == 0 ? "deep" : "dir", O_RDONLY | O_DIRECTORY);
    close(cur);
    ASSERT_GE(next, 0);
    cur = next;
    if (i == depth / 2 || i == depth) {
      int f = openat(cur, "leaf", O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(write(f, "deep", 4), 4);
      close(f);
    }
    if (i < depth) {
      ASSERT_EQ(mkdirat(cur, "dir", 0755), 0);
    }
  }
  close(cur);
  auto leaf_at = [](int level) {
    std::string p = "deep";
    for (int i = 0; i < level; ++i) p += "/dir";
    return p + "/leaf";
  };
  const std::string mid = leaf_at(depth / 2), bottom = leaf_at(depth);
  ASSERT_GT(bottom.size(), size_t{PATH_MAX});

  auto r = Stowlet({"-d", "deep"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // "deep/dir/.../dir/leaf" sorts after "deep/dir/.../dir/dir/...": '/' < 'l'.
  EXPECT_TRUE(testsupport::ReadFile(tmp_ / "assets.go.manifest") == bottom + "\n" + mid + "\n");
  std::string b64 = stowlet::Base64Encode("deep");
  EXPECT_TRUE(testsupport::ReadFile(tmp_ / "assets.go") == kHeader + "\t\t\t\"" + bottom +
                                                               "\": \"" + b64 + "\",\n\t\t\t\"" +
                                                               mid + "\": \"" + b64 + "\",\n}\n");
  ASSERT_EQ(std::system(("rm -rf '" + (tmp_ / "deep").string() + "'").c_str()), 0);
}

// A real signal in the middle of packing about 100 MB: the outputs stay as they were and no
// temporary file is left, whether the program writes an unnamed temporary file or, where
// /proc/self/fd is missing and such a file could not be linked into place, a named one.
TEST_F(RobustnessTest, InterruptDuringALargePackLeavesNothingBehind) {
  fs::create_directories(tmp_ / "t");
  std::mt19937 rng(7);
  std::string block(4 << 20, '\0');
  for (auto& c : block) c = static_cast<char>(rng());
  for (int i = 0; i < 25; ++i) {
    block[0] = static_cast<char>(i);
    testsupport::WriteFile(tmp_ / "t" / ("f" + std::to_string(i)), block);
  }
  fs::create_directories(tmp_ / "out");
  testsupport::WriteFile(tmp_ / "out/assets.go", "old source");
  testsupport::WriteFile(tmp_ / "out/assets.go.manifest", "old manifest");
  const std::string out_dir = (tmp_ / "out").string() + "/";

  struct Case {
    int sig;
    bool hide_fd_links;
  } cases[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
  const bool can_hide = testsupport::CanHideFdLinks();
  for (const auto& c : cases) {
    if (c.hide_fd_links && !can_hide) {
      std::cout << "[ SKIPPED  ] signal " << c.sig
                << " without /proc/self/fd: cannot hide it here\n";
      continue;
    }
    testsupport::RunOptions options;
    options.cwd = tmp_.path();
    options.argv0 = "stowlet";
    options.hide_fd_links = c.hide_fd_links;
    testsupport::Started run =
        testsupport::Start(STOWLET_BIN, {"-d", "t", "-o", "out/assets.go"}, options);
    // Waits until the program holds a temporary file with 8 MiB of the asset source in it.
    const std::string fds = "/proc/" + std::to_string(run.pid) + "/fd";
    bool writing = false, named = false;
    for (int tries = 0; tries < 20000 && !writing; ++tries) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fds, ec)) {
        std::string target = fs::read_symlink(e.path(), ec).string();
        struct stat st;
        if (ec || !target.starts_with(out_dir) || stat(e.path().c_str(), &st) != 0) continue;
        if (st.st_size < (8 << 20)) continue;
        writing = true;
        named = target.find(" (deleted)") == std::string::npos;
      }
      if (!writing) usleep(500);
    }
    EXPECT_TRUE(writing) << "signal " << c.sig;
    EXPECT_EQ(named, c.hide_fd_links) << "signal " << c.sig;
    kill(run.pid, c.sig);
    auto r = testsupport::Wait(run);
    EXPECT_EQ(r.status, 128 + c.sig);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::ReadFile(tmp_ / "out/assets.go"), "old source");
    EXPECT_EQ(testsupport::ReadFile(tmp_ / "out/assets.go.manifest"), "old manifest");
    EXPECT_EQ(Names(tmp_ / "out"), (std::vector<std::string>{"assets.go", "assets.go.manifest"}))
        << "signal " << c.sig;
  }
}

// Outputs on a small memory file system that runs out of room.
class FullDiskTest : public RobustnessTest {
 protected:
  void Mount(size_t kib) {
    mnt_ = tmp_ / "mnt";
    if (auto why = disk_.Mount(mnt_, kib)) {
      mnt_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here: " << *why;
    }
  }
  // Mounts `kib` KiB holding an old asset source and manifest; false where none can be mounted.
  bool MountWithOldOutputs(size_t kib) {
    Mount(kib);
    if (mnt_.empty()) return false;
    testsupport::WriteFile(mnt_ / "assets.go", "old source");
    testsupport::WriteFile(mnt_ / "assets.go.manifest", "old manifest");
    return true;
  }
  std::string Read(const fs::path& p) { return testsupport::ReadFile(p).value_or("<missing>"); }
  // The mount holds the two outputs and nothing else: `source` and the old manifest.
  void ExpectOutputs(const std::string& source) {
    EXPECT_TRUE(Read(mnt_ / "assets.go") == source);
    EXPECT_EQ(Read(mnt_ / "assets.go.manifest"), "old manifest");
    EXPECT_EQ(Names(mnt_), (std::vector<std::string>{"assets.go", "assets.go.manifest"}));
  }
  // Packs one file of `size` bytes into `room_kib` KiB, which leaves the old outputs as they were.
  void ExpectSourceDoesNotFit(size_t size, size_t room_kib) {
    fs::create_directories(tmp_ / "t");
    testsupport::WriteFile(tmp_ / "t/big", std::string(size, 'x'));
    if (!MountWithOldOutputs(room_kib)) return;
    auto r = Stowlet({"-d", "t", "-o", "mnt/assets.go"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ExpectFatal(r.err, "write mnt/assets.go: no space left on device");
    ExpectOutputs("old source");
  }

  fs::path mnt_;
  testsupport::SmallDisk disk_;
};

TEST_F(FullDiskTest, AssetSourceDoesNotFit) {
  // 256 KiB into 64 KiB: the room runs out in the last piece, written when committing.
  ExpectSourceDoesNotFit(256 << 10, 64);
}

TEST_F(FullDiskTest, AssetSourceRunsOutWhileFilesAreRead) {
  // 24 MiB into 4 MiB: the room runs out in one of many pieces, while the file is still read.
  ExpectSourceDoesNotFit(24 << 20, 4 << 10);
}

TEST_F(FullDiskTest, ManifestDoesNotFit) {
  // Many empty files with long names: the manifest is nearly as large as the asset source.
  fs::create_directories(tmp_ / "t");
  for (int i = 0; i < 1000; ++i)
    testsupport::WriteFile(tmp_ / "t" / (std::to_string(1000 + i) + std::string(200, 'n')), "");
  fs::create_directories(tmp_ / "scratch");
  ASSERT_EQ(Stowlet({"-d", "t", "-o", "scratch/assets.go"}).status, 0);
  const std::string source = Read(tmp_ / "scratch/assets.go");
  const size_t manifest_size = Read(tmp_ / "scratch/assets.go.manifest").size();
  ASSERT_GT(manifest_size, size_t{150 << 10});
  // Room for the old files and the new asset source, but not for the new manifest as well.
  if (!MountWithOldOutputs((source.size() + manifest_size / 2) / 1024 + 16)) return;
  auto r = Stowlet({"-d", "t", "-o", "mnt/assets.go"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[info] created mnt/assets.go\n");
  ExpectFatal(r.err, "write mnt/assets.go.manifest: no space left on device");
  ExpectOutputs(source);
}

}  // namespace
