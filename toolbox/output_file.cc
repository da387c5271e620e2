#include "toolbox/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "toolbox/toolbox.h"

namespace toolbox {

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;  // symbolic links followed before giving up, as the kernel does

// The signals that end a program and after which no temporary file may remain.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Named temporary files that exist right now, for the signal handler to remove. Entries are
// claimed and released with those signals blocked, so the handler never sees half of one.
struct TempEntry {
  volatile sig_atomic_t used;
  int dir;
  char name[NAME_MAX + 1];
};
TempEntry g_temps[8];

extern "C" void RemoveTempsAndReraise(int sig) {
  for (auto& t : g_temps) {
    if (t.used) unlinkat(t.dir, t.name, 0);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // blocked inside the handler; delivered with the default action on return
}

// Installs the handler once, for each signal that still has its default action: an ignored
// signal stays ignored and a program's own handler stays in charge.
void InstallHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveTempsAndReraise;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    sigaction(sig, &sa, nullptr);
  }
}

// Holds SIGINT, SIGTERM and SIGHUP back while it exists; a signal that came meanwhile is
// delivered when it goes.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// Records `name` in `dir` for the signal handler; call with the signals blocked. -1 when full.
int ClaimEntry(int dir, const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(g_temps)); ++i) {
    TempEntry& t = g_temps[i];
    if (t.used) continue;
    t.dir = dir;
    size_t n = std::min(name.size(), sizeof t.name - 1);
    std::memcpy(t.name, name.data(), n);
    t.name[n] = '\0';
    t.used = 1;
    return i;
  }
  return -1;
}

std::string DirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a path leads when its symbolic links are followed one by one, as open(2) follows them.
struct Place {
  std::string path;  // the final name: the file, where a dangling link's file would go, or a link
                     // in /proc that stands for a file some process has open
  int own_fd = -1;   // that link is this process's descriptor with this number
};

// Follows the links at `path` into `place`; 0 or an errno value.
int Follow(std::string path, Place* place) {
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinks) return ELOOP;
    std::string folder = DirName(path);
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      std::string base = BaseName(path);
      struct stat fds, own;
      if (!base.empty() && base.size() < 10 &&
          base.find_first_not_of("0123456789") == std::string::npos &&
          stat(folder.c_str(), &fds) == 0 && stat("/proc/self/fd", &own) == 0 &&
          SameFile(fds, own)) {
        place->own_fd = std::atoi(base.c_str());
      }
      break;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == sizeof buf) return ENAMETOOLONG;
    std::string link(buf, static_cast<size_t>(n));
    path = link.starts_with('/') ? link : DirName(path) + "/" + link;
  }
  place->path = path;
  return 0;
}

// A fresh hidden name for a temporary file beside `base`, cut short enough for the folder's
// limit on names.
std::string TempName(int dir, const std::string& base) {
  long max = fpathconf(dir, _PC_NAME_MAX);
  size_t limit = max > 0 ? std::min<size_t>(static_cast<size_t>(max), NAME_MAX) : NAME_MAX;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^ ++counter ^
                    static_cast<unsigned>(std::time(nullptr));
    for (auto& r : random) r = static_cast<unsigned char>(seed = seed * 1103515245u + 12345u);
  }
  std::string name = "." + base.substr(0, std::min(base.size(), limit - 8)) + ".";
  for (unsigned char r : random) name += kChars[r % (sizeof kChars - 1)];
  return name;
}

// Calls `make` with fresh hidden names beside `base` in `dir` until one is not taken yet.
// Returns what `make` returned last (0 or an errno value), with that name in `name`.
template <typename Make>
int WithFreshName(int dir, const std::string& base, std::string* name, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TempName(dir, base);
    int err = make(*name);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// The /proc path through which the unnamed file `fd` can be linked into a folder.
std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// True when the unnamed file `fd` can be linked into a folder through its /proc entry.
bool CanLinkUnnamed(int fd) {
  struct stat own, proc;
  return fstat(fd, &own) == 0 && stat(ProcPath(fd).c_str(), &proc) == 0 && SameFile(own, proc);
}

// The kernel's limit on a list of attribute names and on an attribute value, so that one read
// of that size always gets the whole.
constexpr size_t kAttributeMax = 65536;

// The extended attributes of `fd` that this process can see, by name; none where the file system
// has none, nullopt where they cannot be read.
std::optional<std::map<std::string, std::string>> Attributes(int fd) {
  std::string names(kAttributeMax, '\0'), value(kAttributeMax, '\0');
  ssize_t n = flistxattr(fd, names.data(), names.size());
  if (n < 0 && errno == ENOTSUP) return std::map<std::string, std::string>{};
  if (n < 0) return std::nullopt;
  std::map<std::string, std::string> all;
  for (size_t i = 0; i < static_cast<size_t>(n); i += std::strlen(names.c_str() + i) + 1) {
    ssize_t size = fgetxattr(fd, names.c_str() + i, value.data(), value.size());
    if (size < 0) return std::nullopt;
    all[names.c_str() + i] = value.substr(0, static_cast<size_t>(size));
  }
  return all;
}

// Gives `to` exactly the extended attributes (access control lists included) of `from`. False
// when that cannot be done.
bool CopyAttributes(int from, int to) {
  auto want = Attributes(from), have = Attributes(to);
  if (!want || !have) return false;
  for (const auto& [name, value] : *want) {
    auto it = have->find(name);
    if (it != have->end() && it->second == value) continue;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const auto& [name, value] : *have) {
    if (!want->contains(name) && fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

// Gives `to` the inode flags of `from` (those chattr sets). False when that cannot be done; true
// where the file system has no such flags.
bool CopyFlags(int from, int to) {
  int want = 0, have = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &want) != 0) return errno == ENOTTY || errno == EOPNOTSUPP;
  if (ioctl(to, FS_IOC_GETFLAGS, &have) != 0) return false;
  if (have == want) return true;
  return ioctl(to, FS_IOC_SETFLAGS, &want) == 0 && ioctl(to, FS_IOC_GETFLAGS, &have) == 0 &&
         have == want;
}

// Gives the new file `to` everything besides its content that the file `from` has: owner,
// group, extended attributes, inode flags and mode. False when any of them cannot be given.
bool Carry(int from, int to) {
  struct stat want, have;
  if (fstat(from, &want) != 0 || fstat(to, &have) != 0) return false;
  if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
      fchown(to, want.st_uid, want.st_gid) != 0) {
    return false;
  }
  if (!CopyAttributes(from, to) || !CopyFlags(from, to)) return false;
  // After the owner: changing it clears the set-user-ID and set-group-ID bits.
  if (fchmod(to, want.st_mode & 07777) != 0) return false;
  // Bits the user may not set are dropped silently; then only the old file keeps them.
  return fstat(to, &have) == 0 && (have.st_mode & 07777) == (want.st_mode & 07777);
}

// Writes all of `data` to `fd`, at `*at` when given (and moves it on), else at the descriptor's
// own offset, waiting where a shared descriptor was made non-blocking. 0 or an errno value.
int WriteAll(int fd, std::string_view data, off_t* at = nullptr) {
  while (!data.empty()) {
    ssize_t n = at != nullptr ? pwrite(fd, data.data(), data.size(), *at)
                              : write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return errno;
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    data.remove_prefix(static_cast<size_t>(n));
    if (at != nullptr) *at += n;
  }
  return 0;
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::CloseStage() {
  if (!temp_name_.empty()) {
    SignalBlock block;
    unlinkat(dir_, temp_name_.c_str(), 0);
    if (slot_ >= 0) g_temps[slot_].used = 0;
    slot_ = -1;
    temp_name_.clear();
  }
  if (stage_ >= 0) close(stage_);
  stage_ = -1;
  staged_ = 0;
}

void OutputFile::Discard() {
  CloseStage();
  if (held_ >= 0) close(held_);
  if (dir_ >= 0) close(dir_);
  held_ = dir_ = -1;
  block_device_ = false;
  name_.clear();
  method_ = Method::kNone;
  buffer_.clear();
}

std::optional<std::string> OutputFile::Fail(const std::string& op, int err) {
  Discard();
  return SysError(op, target_, err);
}

std::optional<std::string> OutputFile::Open() {
  Discard();
  if (target_.empty()) return Fail("open", ENOENT);
  buffer_.reserve(kBufferSize);
  // Not blocking, so that a named pipe without a reader is refused instead of waited for; and
  // never creating, so that whatever stands at the name is decided from this one descriptor.
  held_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (held_ < 0) {
    int err = errno;
    if (err == ENOENT) return OpenNew();
    struct stat st;  // only to name the reason
    if (err == ENXIO && stat(target_.c_str(), &st) == 0) {
      const char* why = S_ISFIFO(st.st_mode)   ? "named pipe has no reader"
                        : S_ISSOCK(st.st_mode) ? "is a socket"
                                               : nullptr;
      if (why != nullptr) {
        Discard();
        return "open " + target_ + ": " + why;
      }
    }
    return Fail("open", err);
  }
  struct stat st;
  if (fstat(held_, &st) != 0) return Fail("open", errno);
  if (!S_ISREG(st.st_mode)) {
    int flags = fcntl(held_, F_GETFL);
    if (flags < 0 || fcntl(held_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail("open", errno);
    block_device_ = S_ISBLK(st.st_mode);
    method_ = Method::kStream;
    return std::nullopt;
  }
  Place place;
  int err = Follow(target_, &place);
  struct stat own;
  if (err == 0 && place.own_fd >= 0 && place.own_fd != held_ && fstat(place.own_fd, &own) == 0 &&
      SameFile(own, st)) {
    // The program's own descriptor (/dev/stdout): written through it, where the shell or the
    // program has left its offset.
    int fd = fcntl(place.own_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Fail("open", errno);
    close(held_);
    held_ = fd;
    method_ = Method::kStream;
    return std::nullopt;
  }
  // Opened anyway by a privileged user; refused as a rewrite by anyone else would be.
  if ((st.st_mode & 0222) == 0) return Fail("open", EACCES);
  bool replace = err == 0 && PrepareReplace(place.path);
  method_ = replace ? Method::kReplace : Method::kInPlace;
  return std::nullopt;
}

std::optional<std::string> OutputFile::OpenNew() {
  Place place;
  if (int err = Follow(target_, &place)) return Fail("open", err);
  if (int err = OpenFolder(place.path)) return Fail("open", err);
  if (int err = Stage(dir_, true)) return Fail("open", err);
  method_ = Method::kReplace;
  return std::nullopt;
}

int OutputFile::OpenFolder(const std::string& path) {
  name_ = BaseName(path);
  if (name_.empty()) return EISDIR;
  std::string folder = DirName(path);
  dir_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be searched but not listed still takes files; it just cannot be synced.
  if (dir_ < 0 && errno == EACCES) dir_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dir_ < 0 ? errno : 0;
}

bool OutputFile::PrepareReplace(const std::string& path) {
  if (OpenFolder(path) != 0) return false;
  // The name must still lead to the file opened, and the folder must let it be renamed over.
  struct stat there, held;
  int flags = 0;
  if (fstatat(dir_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || fstat(held_, &held) != 0 ||
      !SameFile(there, held) ||
      (ioctl(dir_, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)))) {
    return false;
  }
  if (Stage(dir_, true) != 0) return false;
  if (Replaceable()) return true;
  CloseStage();
  return false;
}

bool OutputFile::Replaceable() {
  struct stat st;
  return fstat(held_, &st) == 0 && st.st_nlink == 1 && Carry(held_, stage_);
}

int OutputFile::Stage(int dir, bool to_link) {
  int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0755);
  if (fd >= 0 && (!to_link || CanLinkUnnamed(fd))) {
    stage_ = fd;
    return 0;
  }
  if (fd >= 0) {
    close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }
  // No unnamed file that could be linked (older kernels, some file systems, no /proc): a named
  // one does instead, removed at once when nothing will link it, else by the signal handler.
  InstallHandler();
  SignalBlock block;
  std::string name;
  int err = WithFreshName(dir, to_link ? name_ : "output", &name, [&](const std::string& n) {
    fd = openat(dir, n.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0755);
    return fd >= 0 ? 0 : errno;
  });
  if (err != 0) return err;
  stage_ = fd;
  if (to_link && (slot_ = ClaimEntry(dir, name)) >= 0) {
    temp_name_ = name;
    return 0;
  }
  unlinkat(dir, name.c_str(), 0);
  if (!to_link) return 0;
  CloseStage();
  return EMFILE;
}

std::optional<std::string> OutputFile::Put(std::string_view data) {
  if (stage_ < 0 && method_ == Method::kInPlace) {
    // Content for a rewrite in place that outgrows the buffer waits in the temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    int dir = open(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int err = dir < 0 ? errno : Stage(dir, false);
    if (dir >= 0) close(dir);
    if (err != 0) return Fail("write", err);
  }
  int fd = method_ == Method::kStream ? held_ : stage_;
  if (int err = WriteAll(fd, data)) return Fail("write", err);
  if (fd == stage_) staged_ += data.size();
  return std::nullopt;
}

std::optional<std::string> OutputFile::Flush() {
  if (buffer_.empty()) return std::nullopt;
  if (auto err = Put(buffer_)) return err;
  buffer_.clear();
  return std::nullopt;
}

std::optional<std::string> OutputFile::Write(std::string_view data) {
  if (method_ == Method::kNone) return SysError("write", target_, EBADF);
  if (buffer_.size() + data.size() <= kBufferSize) {
    buffer_.append(data);
    return std::nullopt;
  }
  if (auto err = Flush()) return err;
  if (data.size() < kBufferSize) {
    buffer_.append(data);
    return std::nullopt;
  }
  // Large blocks go straight to the file without another copy.
  return Put(data);
}

std::optional<std::string> OutputFile::Commit() {
  switch (method_) {
    case Method::kNone:
      return SysError("write", target_, EBADF);
    case Method::kStream:
      if (auto err = Flush()) return err;
      if (block_device_ && fsync(held_) != 0) return Fail("sync", errno);
      return Finish();
    case Method::kReplace:
      break;
    case Method::kInPlace:
      return CopyIn();
  }
  if (auto err = Flush()) return err;
  // Checked again now that the content is there: writing clears set-user-ID bits, and a link
  // may have been added meanwhile.
  if (held_ >= 0 && !Replaceable()) return CopyIn();
  if (fsync(stage_) != 0) return Fail("sync", errno);
  int err = Link();
  // A file mounted over its name, or a folder that stopped taking new names, cannot be renamed
  // over; the file is rewritten in place from the complete staged content instead.
  if (err != 0 && held_ >= 0 && (err == EBUSY || err == EPERM)) return CopyIn();
  if (err != 0) return Fail("rename", err);
  // Make the new name durable; a failure here no longer endangers either version.
  fsync(dir_);
  return Finish();
}

int OutputFile::Link() {
  // Between naming the staged file and renaming it, no signal may end the program.
  SignalBlock block;
  if (temp_name_.empty()) {
    std::string proc = ProcPath(stage_);
    auto link = [&](const std::string& name) {
      return linkat(AT_FDCWD, proc.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    // Nothing to replace: linked under the target's own name, with no moment of a second name.
    int err = held_ < 0 ? link(name_) : EEXIST;
    if (err != EEXIST) return err;
    std::string name;
    if (int err = WithFreshName(dir_, name_, &name, link)) return err;
    temp_name_ = name;
  }
  int err = renameat(dir_, temp_name_.c_str(), dir_, name_.c_str()) == 0 ? 0 : errno;
  if (err != 0) unlinkat(dir_, temp_name_.c_str(), 0);
  if (slot_ >= 0) g_temps[slot_].used = 0;
  slot_ = -1;
  temp_name_.clear();
  return err;
}

int OutputFile::CopyRange(uint64_t from, uint64_t to) {
  std::vector<char> chunk;
  while (from < to) {
    std::string_view data;
    if (from < staged_) {
      chunk.resize(
          static_cast<size_t>(std::min<uint64_t>(kBufferSize, std::min(staged_, to) - from)));
      ssize_t n = pread(stage_, chunk.data(), chunk.size(), static_cast<off_t>(from));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      data = std::string_view(chunk.data(), static_cast<size_t>(n));
    } else {
      data = std::string_view(buffer_).substr(static_cast<size_t>(from - staged_),
                                              static_cast<size_t>(to - from));
    }
    off_t at = static_cast<off_t>(from);
    if (int err = WriteAll(held_, data, &at)) return err;
    from += data.size();
  }
  return 0;
}

std::optional<std::string> OutputFile::CopyIn() {
  // An interruption now would leave neither version; it waits until the file is whole.
  SignalBlock block;
  struct stat st;
  if (fstat(held_, &st) != 0) return Fail("write", errno);
  const uint64_t old = static_cast<uint64_t>(st.st_size), total = staged_ + buffer_.size();
  // The part beyond the old end first: where the disk has no room for it, cutting it off again
  // leaves the old content as it was.
  if (total > old) {
    if (int err = CopyRange(old, total)) {
      (void)!ftruncate(held_, static_cast<off_t>(old));
      return Fail("write", err);
    }
  }
  if (int err = CopyRange(0, std::min(old, total))) return Fail("write", err);
  if (ftruncate(held_, static_cast<off_t>(total)) != 0) return Fail("write", errno);
  if (fsync(held_) != 0) return Fail("sync", errno);
  return Finish();
}

std::optional<std::string> OutputFile::Finish() {
  int fd = held_;
  held_ = -1;
  int err = fd >= 0 && close(fd) != 0 ? errno : 0;
  Discard();
  if (err != 0) return SysError("close", target_, err);
  return std::nullopt;
}

std::optional<std::string> WriteOutputFile(const std::string& target, std::string_view content) {
  OutputFile file(target);
  if (auto err = file.Open()) return err;
  if (auto err = file.Write(content)) return err;
  return file.Commit();
}

}  // namespace toolbox
