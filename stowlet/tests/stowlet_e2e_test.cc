// Runs the built stowlet as a user would and compares whole outputs byte for byte.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "stowlet/base64.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// Usage line expected on standard output, with status 0 and nothing on standard error, whenever
// the arguments cannot be used.
const std::string kUsage = "[usage] stowlet -d /path/to/assets -o assets.go\n";
const std::string kHeader = "package main\n\nvar mapOfAssets = map[string]string{\n";
// Success report for the default output name; a run without -o writes assets.go and
// assets.go.manifest in the working folder.
const std::string kDone =
    "[info] created assets.go\n[info] created assets.go.manifest\ncomplete!\n";

// One entry line of the asset source for a path that needs no escapes.
std::string Entry(const std::string& path, const std::string& content) {
  // Three tabs, the quoted path, a colon, the quoted encoded content and a comma. The path is
  // inserted raw, so callers with quotes, backslashes, tabs or non-UTF-8 bytes in a name spell the
  // escaped line out by hand instead.
  return "\t\t\t\"" + path + "\": \"" + stowlet::Base64Encode(content) + "\",\n";
}

// Checks that `err` is exactly one fatal log line carrying `error`.
void ExpectFatal(const std::string& err, const std::string& error) {
  // Static, so the pattern is compiled once for all calls.
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  ASSERT_TRUE(std::regex_search(err, stamp)) << err;
  // 20 is the length of the "YYYY/MM/DD HH:MM:SS " prefix that the regex just checked. The
  // remainder must be exactly the message and one newline, so a second log line or trailing text
  // fails.
  EXPECT_EQ(err.substr(20), error + "\n");
}

// Binds a Unix socket at `path`, leaving the socket file behind once the descriptor is closed.
void MakeSocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a fixed array; the strict less-than leaves room for the terminating NUL that
  // strcpy writes.
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  // bind is what creates the socket file, so a failure here means the fixture path is unusable.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  // Closing the descriptor does not unlink the file, so later code finds a socket node that nobody
  // listens on.
  close(fd);
}

// Each test gets a fresh temporary folder in tmp_. The helpers build inputs relative to it and run
// the binary with it as the working folder, so every path in arguments and expected output is
// relative.
class StowletTest : public testing::Test {
 protected:
  // Runs stowlet in the temporary folder.
  testsupport::RunResult Stowlet(const std::vector<std::string>& args,
                                 testsupport::RunOptions options = {}) {
    // Relative -d and -o arguments resolve inside the temporary folder, which is why expected
    // outputs name paths like "assets/a.txt".
    options.cwd = tmp_.path();
    // Defaults to "stowlet" so the usage text matches kUsage; a caller may set its own argv0 to
    // check that the usage line uses it.
    if (!options.argv0) options.argv0 = "stowlet";
    return testsupport::Run(STOWLET_BIN, args, options);
  }
  // Parent folders are created first, so a nested rel such as "assets/b/z.txt" works on an empty
  // tree.
  void File(const std::string& rel, const std::string& content = "") {
    fs::create_directories((tmp_ / rel).parent_path());
    testsupport::WriteFile(tmp_ / rel, content);
  }
  std::string Read(const std::string& rel) {
    // A file that does not exist reads as "<missing>", so expectations fail with a readable value
    // instead of an exception.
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
  // Arguments and the error that the run with them must end with.
  using ReadFailure = std::pair<std::vector<std::string>, std::string>;
  // Runs each case over old outputs: the fatal line alone, status 1, nothing changed or left.
  void ExpectReadFailures(const std::vector<ReadFailure>& cases) {
    // Snapshot taken once, after the caller placed the old outputs; every case must leave exactly
    // this tree.
    auto before = Listing();
    for (const auto& [args, error] : cases) {
      auto r = Stowlet(args);
      EXPECT_EQ(r.status, 1) << error;
      EXPECT_EQ(r.out, "");
      ExpectFatal(r.err, error);
      ExpectOldOutputs();
      EXPECT_EQ(Listing(), before);
    }
  }

  testsupport::TempDir tmp_;
};

// Cases: no -d at all, only -o, an unknown flag after or before a good -d, a flag with no value at
// the end, and a stray word. Each prints usage, exits 0 and creates nothing.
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
  // Only the last component of argv0 appears: "/opt/tools/packer" gives "packer".
  EXPECT_EQ(Stowlet({}, named).out, "[usage] packer -d /path/to/assets -o assets.go\n");
}

// Output is in byte order of whole paths: "B.txt" (0x42) before lowercase names, and "a-b" <
// "a.txt" < "a/z.txt" because '-' (0x2d) < '.' (0x2e) < '/' (0x2f). The empty file gets an empty
// string, the empty folders nothing, and the root typed as "./assets/" is reported as "assets/".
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

// Old outputs are overwritten with a header, a closing brace and an empty manifest.
TEST_F(StowletTest, EmptyFolderGivesEmptyTable) {
  fs::create_directories(tmp_ / "assets");
  OldOutputs();
  auto r = Stowlet({"-d", "assets"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Read("assets.go"), kHeader + "}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "");
}

// A later -o replaces an earlier one and may come before or after -d; the first name is never
// created.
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

// Roots t, t/s, t yield g from each t and s/f from all three. Duplicates are kept, giving two g
// entries and three s/f entries, sorted next to each other.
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

// A root that is a plain file, or a link to a folder, adds no entries and is not an error.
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

// A link to a file inside a root is read through, but its entry keeps the link's own path.
TEST_F(StowletTest, LinkToFileIsPackedUnderItsOwnPath) {
  File("elsewhere/target", "target content");
  fs::create_directories(tmp_ / "t");
  fs::create_symlink("../elsewhere/target", tmp_ / "t/link");
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("assets.go"), kHeader + Entry("t/link", "target content") + "}\n");
}

// The outputs lie inside the packed folder. Their entries hold the old content, which shows that
// inputs are read before either output is written.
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

// Only the asset source escapes names: quote and backslash get a backslash, a tab becomes \t,
// bytes that are not UTF-8 become \xNN, and valid UTF-8 stays raw. The manifest keeps raw bytes.
// Ordering compares bytes as unsigned, so 0xff sorts last.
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
  // 7 MiB plus 2 bytes of seeded random data, so every run uses the same content and the size is
  // not a round power of two.
  std::string big((7 << 20) + 2, '\0');
  for (auto& c : big) c = static_cast<char>(rng());
  File("t/big", big);
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print two multi-megabyte
  // strings.
  EXPECT_TRUE(Read("assets.go") == kHeader + Entry("t/big", big) + "}\n");
}

// An existing output keeps its mode (0640). The newly created manifest takes 0777 masked by the
// umask: 0777 & ~027 = 0750.
TEST_F(StowletTest, PermissionBitsKeptOrSetFromUmask) {
  File("t/f", "f");
  File("assets.go", "old");
  chmod((tmp_ / "assets.go").c_str(), 0640);
  // The umask is inherited by the child run, and the previous mask is put back right after.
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
  fs::create_directories(tmp_ / "sock");
  MakeSocket(tmp_ / "sock/s");
  fs::create_directories(tmp_ / "socklink");
  fs::create_symlink("../sock/s", tmp_ / "socklink/t");
  OldOutputs();
  const std::vector<ReadFailure> cases = {
      {{"-d", "ok", "-d", "dirlink"}, "read dirlink/link: is a directory"},
      {{"-d", "ok", "-d", "dangling"}, "open dangling/link: no such file or directory"},
      {{"-d", "ok", "-d", "fifo"}, "read fifo/pipe: not a regular file"},
      {{"-d", "ok", "-d", "sock"}, "read sock/s: not a regular file"},
      {{"-d", "ok", "-d", "socklink"}, "read socklink/t: not a regular file"},
      {{"-d", "ok", "-d", "missing"}, "lstat missing: no such file or directory"},
      {{"-d", "ok/f/x"}, "lstat ok/f/x: not a directory"},
  };
  ExpectReadFailures(cases);
}

// With several unreadable inputs, the one reported is the first met folder by folder, in the
// order the folders were recorded, not the first in sorted path order.
TEST_F(StowletTest, FirstFailureFolderByFolder) {
  fs::create_directories(tmp_ / "r/a");
  fs::create_symlink("nowhere", tmp_ / "r/z");  // in r, recorded before r/a
  MakeSocket(tmp_ / "r/a/y");                   // sorts before r/z
  fs::create_directories(tmp_ / "q");
  ASSERT_EQ(mkfifo((tmp_ / "q/a").c_str(), 0644), 0);  // sorts before everything in r
  OldOutputs();
  const std::vector<ReadFailure> cases = {
      {{"-d", "r"}, "open r/z: no such file or directory"},
      {{"-d", "r/a", "-d", "r"}, "read r/a/y: not a regular file"},
      {{"-d", "r", "-d", "q"}, "open r/z: no such file or directory"},
      {{"-d", "q", "-d", "r"}, "read q/a: not a regular file"},
  };
  ExpectReadFailures(cases);
}

// Output name "out" is a folder, so opening the source fails. The manifest "out.manifest" is never
// reached and keeps its old text, and no temporary file is left.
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

  // A missing parent folder fails the same way, before anything is written.
  r = Stowlet({"-d", "t", "-o", "nofolder/assets.go"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ExpectFatal(r.err, "open nofolder/assets.go: no such file or directory");
  EXPECT_EQ(Listing(), before);
}

// The source is written and reported before the manifest is opened, so a manifest failure leaves
// the new source in place and the blocking folder as it was.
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

// What stands at an output's name decides how it is written, and it stays what it was.
TEST_F(StowletTest, DeviceOutputIsWrittenIntoNotReplaced) {
  File("t/f", "f");
  if (mknod((tmp_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  fs::create_symlink("null", tmp_ / "devlink");
  // Each name is copied into a std::string so it can be concatenated.
  for (const std::string name : {"null", "devlink"}) {
    auto r = Stowlet({"-d", "t", "-o", name});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "[info] created " + name + "\n[info] created " + name + ".manifest\ncomplete!\n");
    struct stat st;
    ASSERT_EQ(lstat((tmp_ / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_TRUE(fs::is_symlink(tmp_ / "devlink"));
  }
  // The manifest is named after the link name given, not after what the link points to.
  EXPECT_EQ(Read("devlink.manifest"), "t/f\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp_.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"devlink", "devlink.manifest", "null", "null.manifest",
                                             "t"}));
}

// First run: nobody has the pipe open for reading, and the run fails at once with status 1 instead
// of blocking.
TEST_F(StowletTest, NamedPipeOutputIsWrittenIntoAndSocketRefused) {
  File("t/f", "f");
  ASSERT_EQ(mkfifo((tmp_ / "pipe").c_str(), 0644), 0);
  // Nobody reads: refused at once, not waited for.
  auto r = Stowlet({"-d", "t", "-o", "pipe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ExpectFatal(r.err, "open pipe: named pipe has no reader");

  std::string received;
  std::thread reader([&] {
    // Opening for reading blocks until a writer opens the pipe, and read returns 0 once that
    // writer closes, ending the loop.
    int fd = open((tmp_ / "pipe").c_str(), O_RDONLY);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    close(fd);
  });
  // The reader may not have the pipe open yet; until then the run is refused as above.
  for (int tries = 0; tries < 5000; ++tries) {
    r = Stowlet({"-d", "t", "-o", "pipe"});
    if (r.status == 0 || r.err.find("no reader") == std::string::npos) break;
    usleep(1000);
  }
  reader.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(received, kHeader + Entry("t/f", "f") + "}\n");
  EXPECT_EQ(Read("pipe.manifest"), "t/f\n");
  EXPECT_TRUE(fs::is_fifo(tmp_ / "pipe"));

  // A socket at the output name is refused, not replaced.
  MakeSocket(tmp_ / "sock");
  r = Stowlet({"-d", "t", "-o", "sock"});
  EXPECT_EQ(r.status, 1);
  ExpectFatal(r.err, "open sock: is a socket");
  EXPECT_TRUE(fs::is_socket(tmp_ / "sock"));
}

// Outputs with a second link are rewritten in place, only once every input has been read.
TEST_F(StowletTest, HardLinkedOutputsAreRewrittenInPlace) {
  File("t/f", "f");
  OldOutputs();
  fs::create_hard_link(tmp_ / "assets.go", tmp_ / "source-link");
  fs::create_hard_link(tmp_ / "assets.go.manifest", tmp_ / "manifest-link");
  File("a/big", std::string(6 << 20, 'b'));  // packed before the failure: several buffers
  fs::create_directories(tmp_ / "bad");
  ASSERT_EQ(mkfifo((tmp_ / "bad/pipe").c_str(), 0644), 0);
  auto r = Stowlet({"-d", "a", "-d", "bad", "-d", "t"});
  EXPECT_EQ(r.status, 1);
  ExpectFatal(r.err, "read bad/pipe: not a regular file");
  EXPECT_EQ(Read("source-link"), "old source");
  EXPECT_EQ(Read("manifest-link"), "old manifest");

  // Second run: the other link names see the new text and the link count stays 2, so the same
  // inode was rewritten rather than a new file renamed over it.
  r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("source-link"), kHeader + Entry("t/f", "f") + "}\n");
  EXPECT_EQ(Read("manifest-link"), "t/f\n");
  EXPECT_EQ(fs::hard_link_count(tmp_ / "assets.go"), 2u);
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"a", "a/big", "assets.go", "assets.go.manifest", "bad",
                                      "bad/pipe", "manifest-link", "source-link", "t", "t/f"}));
}

// The link's missing target is created through it and the link stays a link. The manifest is a
// regular file at its own name beside it.
TEST_F(StowletTest, DanglingLinkOutputGetsItsFileCreated) {
  File("t/f", "f");
  fs::create_directories(tmp_ / "gen");
  fs::create_symlink("gen/assets.go", tmp_ / "assets.go");
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_symlink(tmp_ / "assets.go"));
  EXPECT_EQ(Read("gen/assets.go"), kHeader + Entry("t/f", "f") + "}\n");
  EXPECT_EQ(Read("assets.go.manifest"), "t/f\n");
}

// Needs root to chown. Ownership and mode 0604 must survive the rewrite of both outputs.
TEST_F(StowletTest, OutputsKeepOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  File("t/f", "f");
  OldOutputs();
  for (const char* name : {"assets.go", "assets.go.manifest"}) {
    ASSERT_EQ(chown((tmp_ / name).c_str(), testsupport::kNobody, testsupport::kNobody), 0);
    ASSERT_EQ(chmod((tmp_ / name).c_str(), 0604), 0);
  }
  auto r = Stowlet({"-d", "t"});
  EXPECT_EQ(r.status, 0);
  for (const char* name : {"assets.go", "assets.go.manifest"}) {
    struct stat st;
    ASSERT_EQ(stat((tmp_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testsupport::kNobody) << name;
    EXPECT_EQ(st.st_gid, testsupport::kNobody) << name;
    EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
  }
  EXPECT_EQ(Read("assets.go.manifest"), "t/f\n");
}

// Any name the file system takes works, also when the temporary file needs a name of its own
// (replacing an existing file, or where /proc/self/fd is missing and unnamed files cannot be
// linked).
TEST_F(StowletTest, OutputNamesUpToTheLimit) {
  File("t/f", "f");
  const std::string fits(246, 'a');  // its manifest name has 255 bytes
  const std::string too_long(250, 'b');
  bool can_hide = testsupport::CanHideFdLinks();
  for (bool hide_fd_links : {false, true}) {
    if (hide_fd_links && !can_hide) {
      std::cout << "[ SKIPPED  ] without /proc/self/fd: cannot hide it here\n";
      continue;
    }
    testsupport::RunOptions options;
    options.hide_fd_links = hide_fd_links;
    for (bool old : {false, true}) {
      // Second pass: outputs already exist, so the run must replace them.
      if (old) OldOutputs(fits);
      auto r = Stowlet({"-d", "t", "-o", fits}, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out,
                "[info] created " + fits + "\n[info] created " + fits + ".manifest\ncomplete!\n");
      EXPECT_EQ(Read(fits), kHeader + Entry("t/f", "f") + "}\n");
      EXPECT_EQ(Read(fits + ".manifest"), "t/f\n");
    }
    // Old source under the too-long base name; the source is rewritten, then the manifest open
    // fails.
    File(too_long, "old source");
    auto r = Stowlet({"-d", "t", "-o", too_long}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[info] created " + too_long + "\n");
    ExpectFatal(r.err, "open " + too_long + ".manifest: file name too long");
    EXPECT_EQ(Read(too_long), kHeader + Entry("t/f", "f") + "}\n");
    EXPECT_EQ(Listing(),
              (std::vector<std::string>{fits, fits + ".manifest", too_long, "t", "t/f"}));
    // Cleared so the next hide_fd_links pass starts from the same tree.
    fs::remove(tmp_ / fits);
    fs::remove(tmp_ / (fits + ".manifest"));
    fs::remove(tmp_ / too_long);
  }
}

// Permission failures, run as an unprivileged user because root reads everything.
class StowletUnprivilegedTest : public StowletTest {
 protected:
  void SetUp() override {
    // Writable for everyone, so that only the reading can fail.
    chmod(tmp_.path().c_str(), 0777);
  }
  testsupport::RunResult Unprivileged(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.cwd = tmp_.path();
    options.argv0 = "stowlet";
    if (geteuid() == 0) options.user = testsupport::kNobody;
    return testsupport::Run(STOWLET_BIN, args, options);
  }
};

// t/secret has mode 0, so opening it fails. u/locked has mode 0, so opening it as a folder fails
// before u/z is read. Either way nothing is written.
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

// Output cases as the unprivileged user: an output is written wherever rewriting it in place
// would be allowed, and refused wherever that would be refused.
TEST_F(StowletUnprivilegedTest, ReadOnlyOutputIsRefused) {
  File("t/f", "f");
  OldOutputs();
  for (const char* name : {"assets.go", "assets.go.manifest"}) {
    if (geteuid() == 0) ASSERT_EQ(chown((tmp_ / name).c_str(), 65534, 65534), 0);
  }
  chmod((tmp_ / "assets.go").c_str(), 0444);
  auto r = Unprivileged({"-d", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ExpectFatal(r.err, "open assets.go: permission denied");
  ExpectOldOutputs();
  EXPECT_EQ(fs::status(tmp_ / "assets.go").permissions(), fs::perms(0444));
}

// The folder out is 0755 and owned by root, so the unprivileged user cannot create files there.
// The 0666 outputs are still written in place, with no extra names appearing in out.
TEST_F(StowletUnprivilegedTest, WritableOutputsInAFolderThatIsNot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a folder that belongs to another user";
  File("t/f", "f");
  fs::create_directories(tmp_ / "out");
  chmod((tmp_ / "out").c_str(), 0755);
  File("out/assets.go", "old source");
  File("out/assets.go.manifest", "old manifest");
  chmod((tmp_ / "out/assets.go").c_str(), 0666);
  chmod((tmp_ / "out/assets.go.manifest").c_str(), 0666);
  auto r = Unprivileged({"-d", "t", "-o", "out/assets.go"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("out/assets.go"), kHeader + Entry("t/f", "f") + "}\n");
  EXPECT_EQ(Read("out/assets.go.manifest"), "t/f\n");
  EXPECT_EQ(fs::status(tmp_ / "out/assets.go").permissions(), fs::perms(0666));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp_ / "out")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"assets.go", "assets.go.manifest"}));
}

// Writing into a device everyone may write works for the unprivileged user too.
TEST_F(StowletUnprivilegedTest, DeviceOutputWorksForAnyUser) {
  File("t/f", "f");
  if (mknod((tmp_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  chmod((tmp_ / "null").c_str(), 0666);
  auto r = Unprivileged({"-d", "t", "-o", "null"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[info] created null\n[info] created null.manifest\ncomplete!\n");
  struct stat st;
  ASSERT_EQ(lstat((tmp_ / "null").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
