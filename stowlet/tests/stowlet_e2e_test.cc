// Runs the built stowlet as a user would and compares whole outputs byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "stowlet/base64.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string kUsage = "[usage] stowlet -d /path/to/assets -o assets.go\n";
const std::string kHeader = "package main\n\nvar mapOfAssets = map[string]string{\n";
const std::string kDone =
    "[info] created assets.go\n[info] created assets.go.manifest\ncomplete!\n";

// One entry line of the asset source for a path that needs no escapes.
std::string Entry(const std::string& path, const std::string& content) {
  return "\t\t\t\"" + path + "\": \"" + stowlet::Base64Encode(content) + "\",\n";
}

// Checks that `err` is exactly one fatal log line carrying `error`.
void ExpectFatal(const std::string& err, const std::string& error) {
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  ASSERT_TRUE(std::regex_search(err, stamp)) << err;
  EXPECT_EQ(err.substr(20), error + "\n");
}

class StowletTest : public testing::Test {
 protected:
  // Runs stowlet in the temporary folder.
  testsupport::RunResult Stowlet(const std::vector<std::string>& args,
                                 testsupport::RunOptions options = {}) {
    options.cwd = tmp_.path();
    if (!options.argv0) options.argv0 = "stowlet";
    return testsupport::Run(STOWLET_BIN, args, options);
  }
  void File(const std::string& rel, const std::string& content = "") {
    fs::create_directories((tmp_ / rel).parent_path());
    testsupport::WriteFile(tmp_ / rel, content);
  }
  std::string Read(const std::string& rel) {
    return testsupport::ReadFile(tmp_ / rel).value_or("<missing>");
  }
  // Every name in the temporary folder, recursively, so stray files show up.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.path()))
      names.push_back(fs::relative(e.path(), tmp_.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Puts recognisable old outputs in place.
  void OldOutputs(const std::string& name = "assets.go") {
    File(name, "old source");
    File(name + ".manifest", "old manifest");
  }
  void ExpectOldOutputs(const std::string& name = "assets.go") {
    EXPECT_EQ(Read(name), "old source");
    EXPECT_EQ(Read(name + ".manifest"), "old manifest");
  }

  testsupport::TempDir tmp_;
};

TEST_F(StowletTest, MalformedArgumentsPrintUsageAndWriteNothing) {
  File("assets/a.txt", "a");
  const std::vector<std::string> cases[] = {
      {},
      {"-o", "x.go"},
      {"-d", "assets", "-x"},
      {"-x", "assets", "-d", "assets"},
      {"-d", "assets", "-d"},
      {"-d", "assets", "-o"},
      {"assets"},
  };
  auto before = Listing();
  for (const auto& args : cases) {
    auto r = Stowlet(args);
    EXPECT_EQ(r.out, kUsage) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Listing(), before);
  }
  testsupport::RunOptions named;
  named.argv0 = "/opt/tools/packer";
  EXPECT_EQ(Stowlet({}, named).out, "[usage] packer -d /path/to/assets -o assets.go\n");
}

TEST_F(StowletTest, PacksNestedFilesInByteOrder) {
  File("assets/b/z.txt", "zz");
  File("assets/a/z.txt", "hello, world\n");
  File("assets/a.txt", "A");
  File("assets/a-b", "dash");
  File("assets/B.txt", "upper");
  File("assets/empty", "");
  File("assets/one", "1");
  fs::create_directories(tmp_ / "assets/void/deeper");
  auto r = Stowlet({"-d", "./assets/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Read("assets.go"),
            kHeader + Entry("assets/B.txt", "upper") + Entry("assets/a-b", "dash") +
                Entry("assets/a.txt", "A") + Entry("assets/a/z.txt", "hello, world\n") +
                Entry("assets/b/z.txt", "zz") + "\t\t\t\"assets/empty\": \"\",\n" +
                Entry("assets/one", "1") + "}\n");
  EXPECT_EQ(Read("assets.go.manifest"),
            "assets/B.txt\nassets/a-b\nassets/a.txt\nassets/a/z.txt\nassets/b/z.txt\n"
            "assets/empty\nassets/one\n");
}

TEST_F(StowletTest, EmptyFolderGivesEmptyTable) {
  fs::create_directories(tmp_ / "assets");
  OldOutputs();
  auto r = Stowlet({"-d", "assets"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Read("assets.go"), kHeader + "}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "");
}

TEST_F(StowletTest, LastOutputNameCounts) {
  File("in/f", "x");
  fs::create_directories(tmp_ / "out");
  auto r = Stowlet({"-o", "first.go", "-d", "in", "-o", "out/second.go"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[info] created out/second.go\n[info] created out/second.go.manifest\ncomplete!\n");
  EXPECT_EQ(Read("out/second.go"), kHeader + Entry("in/f", "x") + "}\n");
  EXPECT_EQ(Read("out/second.go.manifest"), "in/f\n");
  EXPECT_FALSE(fs::exists(tmp_ / "first.go"));
}

TEST_F(StowletTest, RepeatedAndNestedRootsRepeatTheirFiles) {
  File("t/s/f", "F");
  File("t/g", "G");
  auto r = Stowlet({"-d", "t", "-d", "t/s", "-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("assets.go"), kHeader + Entry("t/g", "G") + Entry("t/g", "G") +
                                   Entry("t/s/f", "F") + Entry("t/s/f", "F") + Entry("t/s/f", "F") +
                                   "}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "t/g\nt/g\nt/s/f\nt/s/f\nt/s/f\n");
}

TEST_F(StowletTest, RootsThatAreNotFoldersContributeNothing) {
  File("real/f", "x");
  File("plain", "p");
  fs::create_directory_symlink("real", tmp_ / "link");
  auto r = Stowlet({"-d", "plain", "-d", "link"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Read("assets.go"), kHeader + "}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "");
}

TEST_F(StowletTest, LinkToFileIsPackedUnderItsOwnPath) {
  File("elsewhere/target", "target content");
  fs::create_directories(tmp_ / "t");
  fs::create_symlink("../elsewhere/target", tmp_ / "t/link");
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("assets.go"), kHeader + Entry("t/link", "target content") + "}\n");
}

TEST_F(StowletTest, PreviousOutputsInsidePackedFolderKeepOldContent) {
  File("t/x", "x");
  OldOutputs("t/assets.go");
  auto r = Stowlet({"-d", "t", "-o", "t/assets.go"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("t/assets.go"), kHeader + Entry("t/assets.go", "old source") +
                                     Entry("t/assets.go.manifest", "old manifest") +
                                     Entry("t/x", "x") + "}\n");
  EXPECT_EQ(Read("t/assets.go.manifest"), "t/assets.go\nt/assets.go.manifest\nt/x\n");
}

TEST_F(StowletTest, AwkwardNamesEscapedInSourceOnly) {
  File("t/q\"b\\s", "1");
  File("t/tab\there", "2");
  File("t/\xff\xfe", "3");
  File("t/caf\xc3\xa9", "4");
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  auto b = [](const char* s) { return stowlet::Base64Encode(s); };
  EXPECT_EQ(Read("assets.go"), kHeader + "\t\t\t\"t/caf\xc3\xa9\": \"" + b("4") + "\",\n" +
                                   "\t\t\t\"t/q\\\"b\\\\s\": \"" + b("1") + "\",\n" +
                                   "\t\t\t\"t/tab\\there\": \"" + b("2") + "\",\n" +
                                   "\t\t\t\"t/\\xff\\xfe\": \"" + b("3") + "\",\n}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "t/caf\xc3\xa9\nt/q\"b\\s\nt/tab\there\nt/\xff\xfe\n");
}

TEST_F(StowletTest, LargeFileStreamsExactly) {
  std::mt19937 rng(3);
  std::string big((7 << 20) + 2, '\0');
  for (auto& c : big) c = static_cast<char>(rng());
  File("t/big", big);
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Read("assets.go") == kHeader + Entry("t/big", big) + "}\n");
}

TEST_F(StowletTest, PermissionBitsKeptOrSetFromUmask) {
  File("t/f", "f");
  File("assets.go", "old");
  chmod((tmp_ / "assets.go").c_str(), 0640);
  mode_t old_mask = umask(027);
  auto r = Stowlet({"-d", "t"});
  umask(old_mask);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::status(tmp_ / "assets.go").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(tmp_ / "assets.go.manifest").permissions(), fs::perms(0750));
}

// Failures while reading: fatal line, status 1, both outputs as they were, nothing left behind.
TEST_F(StowletTest, ReadFailuresLeaveOutputsUntouched) {
  File("ok/f", "f");
  fs::create_directories(tmp_ / "dirlink/sub");
  fs::create_directory_symlink("sub", tmp_ / "dirlink/link");
  fs::create_directories(tmp_ / "dangling");
  fs::create_symlink("nowhere", tmp_ / "dangling/link");
  fs::create_directories(tmp_ / "fifo");
  ASSERT_EQ(mkfifo((tmp_ / "fifo/pipe").c_str(), 0644), 0);
  OldOutputs();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-d", "ok", "-d", "dirlink"}, "read dirlink/link: is a directory"},
      {{"-d", "ok", "-d", "dangling"}, "open dangling/link: no such file or directory"},
      {{"-d", "ok", "-d", "fifo"}, "read fifo/pipe: not a regular file"},
      {{"-d", "ok", "-d", "missing"}, "lstat missing: no such file or directory"},
      {{"-d", "ok/f/x"}, "lstat ok/f/x: not a directory"},
  };
  auto before = Listing();
  for (const auto& [args, error] : cases) {
    auto r = Stowlet(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ExpectFatal(r.err, error);
    ExpectOldOutputs();
    EXPECT_EQ(Listing(), before);
  }
}

TEST_F(StowletTest, AssetSourceNotWritableLeavesManifest) {
  File("t/f", "f");
  File("out.manifest", "old manifest");
  fs::create_directories(tmp_ / "out/full");  // a folder where the asset source should go
  auto before = Listing();
  auto r = Stowlet({"-d", "t", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ExpectFatal(r.err, "open out: is a directory");
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Read("out.manifest"), "old manifest");

  r = Stowlet({"-d", "t", "-o", "nofolder/assets.go"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ExpectFatal(r.err, "open nofolder/assets.go: no such file or directory");
  EXPECT_EQ(Listing(), before);
}

TEST_F(StowletTest, ManifestNotWritableAfterSourceIsWritten) {
  File("t/f", "f");
  File("assets.go", "old source");
  fs::create_directories(tmp_ / "assets.go.manifest/full");
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[info] created assets.go\n");
  ExpectFatal(r.err, "open assets.go.manifest: is a directory");
  EXPECT_EQ(Read("assets.go"), kHeader + Entry("t/f", "f") + "}\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"assets.go", "assets.go.manifest",
                                                 "assets.go.manifest/full", "t", "t/f"}));
}

// Permission failures, run as an unprivileged user because root reads everything.
class StowletUnprivilegedTest : public StowletTest {
 protected:
  void SetUp() override {
    if (geteuid() == 0) {
      if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
      // A copy of the program that the unprivileged user can surely reach.
      fs::copy_file(STOWLET_BIN, tmp_ / "stowlet");
      chmod((tmp_ / "stowlet").c_str(), 0755);
    }
    // Writable for everyone, so that only the reading can fail.
    chmod(tmp_.path().c_str(), 0777);
  }
  testsupport::RunResult Unprivileged(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.cwd = tmp_.path();
    if (geteuid() != 0) {
      options.argv0 = "stowlet";
      return testsupport::Run(STOWLET_BIN, args, options);
    }
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                    (tmp_ / "stowlet").string()};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::Run("/usr/bin/setpriv", all, options);
  }
};

TEST_F(StowletUnprivilegedTest, UnreadableFileOrFolderIsFatal) {
  File("t/a", "a");
  File("t/secret", "s");
  File("u/locked/inner", "i");
  File("u/z", "z");
  chmod((tmp_ / "t/secret").c_str(), 0);
  chmod((tmp_ / "u/locked").c_str(), 0);
  OldOutputs();
  // Outputs the user may write, so that only the reading can fail.
  if (geteuid() == 0) {
    ASSERT_EQ(chown((tmp_ / "assets.go").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((tmp_ / "assets.go.manifest").c_str(), 65534, 65534), 0);
  }
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-d", "t"}, "open t/secret: permission denied"},
      {{"-d", "u"}, "open u/locked: permission denied"},
  };
  for (const auto& [args, error] : cases) {
    auto r = Unprivileged(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ExpectFatal(r.err, error);
    ExpectOldOutputs();
  }
}

}  // namespace
