#include "toolbox/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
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

void ReleaseEntry(int entry) {
  if (entry >= 0) g_temps[entry].used = 0;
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

// Follows symbolic links at `path` one at a time, as open(2) would, so that a dangling link
// yields the name of the file to create. `st` gets the final name's lstat, and `exists` whether
// anything is there; `open_file` is set instead when a link in /proc stands for a file that a
// process has open, such as /dev/stdout. Returns 0 or an errno value.
int FollowLinks(std::string* path, struct stat* st, bool* exists, bool* open_file) {
  for (int hops = 0;; ++hops) {
    if (lstat(path->c_str(), st) != 0) {
      if (errno != ENOENT) return errno;
      *exists = false;
      return 0;
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      return 0;
    }
    if (hops == kMaxLinks) return ELOOP;
    struct statfs fs;
    if (statfs(DirName(*path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      *open_file = true;
      return 0;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(path->c_str(), buf, sizeof buf);
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == sizeof buf) return ENAMETOOLONG;
    std::string link(buf, static_cast<size_t>(n));
    *path = link.starts_with('/') ? link : DirName(*path) + "/" + link;
  }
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

// True when the unnamed file `fd` can be linked into a folder through its /proc/self/fd entry.
bool CanLinkUnnamed(int fd) {
  struct stat own, proc;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return fstat(fd, &own) == 0 && stat(path.c_str(), &proc) == 0 && own.st_dev == proc.st_dev &&
         own.st_ino == proc.st_ino;
}

// The names of the extended attributes that `list` reports (llistxattr or flistxattr bound to a
// file). A file system without extended attributes has none. False on failure.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>* names) {
  for (;;) {
    ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> buf(static_cast<size_t>(size));
    ssize_t n = size == 0 ? 0 : list(buf.data(), buf.size());
    if (n < 0) {
      if (errno == ERANGE) continue;  // the list grew meanwhile
      return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(n);) {
      names->emplace_back(buf.data() + i);
      i += names->back().size() + 1;
    }
    return true;
  }
}

// The value of attribute `name`, read through `get` (lgetxattr or fgetxattr bound to a file).
template <typename Get>
std::optional<std::string> AttributeValue(Get get, const std::string& name) {
  for (;;) {
    ssize_t size = get(name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    ssize_t n = size == 0 ? 0 : get(name.c_str(), value.data(), value.size());
    if (n < 0) {
      if (errno == ERANGE) continue;
      return std::nullopt;
    }
    value.resize(static_cast<size_t>(n));
    return value;
  }
}

// Gives the file `to` exactly the extended attributes (access control lists included) of the
// file at `from`. False when that cannot be done.
bool CopyAttributes(const std::string& from, int to) {
  auto list_from = [&](char* buf, size_t size) { return llistxattr(from.c_str(), buf, size); };
  auto list_to = [&](char* buf, size_t size) { return flistxattr(to, buf, size); };
  auto get_from = [&](const char* name, void* buf, size_t size) {
    return lgetxattr(from.c_str(), name, buf, size);
  };
  auto get_to = [&](const char* name, void* buf, size_t size) {
    return fgetxattr(to, name, buf, size);
  };
  std::vector<std::string> want, have;
  if (!AttributeNames(list_from, &want) || !AttributeNames(list_to, &have)) return false;
  for (const auto& name : want) {
    auto value = AttributeValue(get_from, name);
    if (!value) return false;
    if (AttributeValue(get_to, name) == value) continue;
    if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  for (const auto& name : have) {
    if (std::find(want.begin(), want.end(), name) != want.end()) continue;
    if (fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

// An unnamed file in `folder` (an open folder, or AT_FDCWD with a path) for content that has to
// wait; -1 with errno set on failure.
int UnnamedFileIn(int dir, const char* folder) {
  return openat(dir, folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::DropTemp() {
  if (!temp_name_.empty()) {
    SignalBlock block;
    unlinkat(dir_, temp_name_.c_str(), 0);
    ReleaseEntry(slot_);
    slot_ = -1;
    temp_name_.clear();
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
  unnamed_ = false;
}

void OutputFile::Discard() {
  DropTemp();
  if (stage_ >= 0) close(stage_);
  if (dir_ >= 0) close(dir_);
  stage_ = dir_ = -1;
  staged_ = 0;
  existed_ = false;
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

  struct stat seen;  // what the kernel reaches at the target
  bool found = stat(target_.c_str(), &seen) == 0;
  if (!found && errno != ENOENT) return Fail("open", errno);
  std::string path = target_;
  struct stat st;
  bool exists = false, open_file = false;
  int err = FollowLinks(&path, &st, &exists, &open_file);
  if (err != 0 && !found) return Fail("open", err);
  if (found &&
      (open_file || err != 0 || !exists || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)) {
    // A file some process has open (/dev/stdout, say) is written into, as that process expects.
    return OpenDirect(seen.st_mode);
  }
  if (exists && !S_ISREG(st.st_mode)) return OpenDirect(st.st_mode);

  name_ = BaseName(path);
  if (name_.empty()) return Fail("open", EISDIR);
  std::string folder = DirName(path);
  dir_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be searched but not listed still takes files; it just cannot be synced.
  if (dir_ < 0 && errno == EACCES) dir_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) return Fail("open", errno);
  if (exists) {
    if (faccessat(dir_, name_.c_str(), W_OK, AT_EACCESS) != 0) return Fail("open", errno);
    existed_ = true;
    // Every name of the file has to see the new content.
    if (st.st_nlink > 1) return OpenInPlace();
  }
  err = CreateTemp();
  // A folder the user cannot write: the file itself still can be.
  if (exists && (err == EACCES || err == EPERM)) return OpenInPlace();
  if (err != 0) return Fail("open", err);
  if (exists && !MatchOriginal(path, st)) return OpenInPlace();
  method_ = Method::kReplace;
  return std::nullopt;
}

std::optional<std::string> OutputFile::OpenDirect(mode_t mode) {
  if (S_ISDIR(mode)) return Fail("open", EISDIR);
  if (S_ISSOCK(mode)) {
    Discard();
    return "open " + target_ + ": is a socket";
  }
  // Non-blocking, so that a named pipe without a reader is refused at once instead of waiting.
  int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(mode)) {
      Discard();
      return "open " + target_ + ": named pipe has no reader";
    }
    return Fail("open", errno);
  }
  out_ = fd;
  int flags = fcntl(fd, F_GETFL);
  struct stat st;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(fd, &st) != 0) {
    return Fail("open", errno);
  }
  block_device_ = S_ISBLK(st.st_mode);
  method_ = S_ISREG(st.st_mode) ? Method::kInPlace : Method::kStream;
  return std::nullopt;
}

std::optional<std::string> OutputFile::OpenInPlace() {
  DropTemp();
  out_ = openat(dir_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (out_ < 0) return Fail("open", errno);
  method_ = Method::kInPlace;
  return std::nullopt;
}

int OutputFile::CreateTemp() {
  int fd = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0755);
  if (fd >= 0 && CanLinkUnnamed(fd)) {
    out_ = fd;
    unnamed_ = true;
    return 0;
  }
  if (fd >= 0) {
    close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }
  // No unnamed file that could be linked (older kernels, some file systems, no /proc): a named
  // one does instead.
  InstallHandler();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(dir_, name_);
    SignalBlock block;
    int entry = ClaimEntry(dir_, name);
    if (entry < 0) return EMFILE;
    fd = openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd >= 0) {
      out_ = fd;
      temp_name_ = name;
      slot_ = entry;
      return 0;
    }
    int err = errno;
    ReleaseEntry(entry);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

bool OutputFile::MatchOriginal(const std::string& original, const struct stat& st) {
  struct stat t;
  if (fstat(out_, &t) != 0) return false;
  if ((t.st_uid != st.st_uid || t.st_gid != st.st_gid) && fchown(out_, st.st_uid, st.st_gid) != 0)
    return false;
  if (!CopyAttributes(original, out_)) return false;
  // After the owner: changing it clears the set-user-ID and set-group-ID bits.
  if (fchmod(out_, st.st_mode & 07777) != 0) return false;
  // Bits the user may not set are dropped silently; then only the old file keeps them.
  return fstat(out_, &t) == 0 && (t.st_mode & 07777) == (st.st_mode & 07777);
}

int OutputFile::Sink() {
  if (method_ != Method::kInPlace) return out_;
  if (stage_ >= 0) return stage_;
  // Beside the target when its folder takes new files, else in the temporary folder.
  if (dir_ >= 0) stage_ = UnnamedFileIn(dir_, ".");
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (stage_ < 0) stage_ = UnnamedFileIn(AT_FDCWD, folder.c_str());
  if (stage_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files there: a named one, removed as soon as it exists.
    std::string name = folder + "/.output-XXXXXX";
    SignalBlock block;
    stage_ = mkostemp(name.data(), O_CLOEXEC);
    if (stage_ >= 0) unlink(name.c_str());
  }
  return stage_;
}

std::optional<std::string> OutputFile::Flush() {
  if (buffer_.empty()) return std::nullopt;
  int fd = Sink();
  if (fd < 0) return Fail("write", errno);
  if (int err = WriteAll(fd, buffer_.data(), buffer_.size())) return Fail("write", err);
  if (fd == stage_) staged_ += buffer_.size();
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
  int fd = Sink();
  if (fd < 0) return Fail("write", errno);
  if (int err = WriteAll(fd, data.data(), data.size())) return Fail("write", err);
  if (fd == stage_) staged_ += data.size();
  return std::nullopt;
}

std::optional<std::string> OutputFile::Commit() {
  switch (method_) {
    case Method::kNone:
      return SysError("write", target_, EBADF);
    case Method::kReplace:
      return CommitReplace();
    case Method::kInPlace:
      return CommitInPlace();
    case Method::kStream:
      break;
  }
  if (auto err = Flush()) return err;
  if (block_device_ && fsync(out_) != 0) return Fail("sync", errno);
  int fd = out_;
  out_ = -1;
  if (close(fd) != 0) return Fail("close", errno);
  Discard();
  return std::nullopt;
}

int OutputFile::LinkUnnamed() {
  std::string proc = "/proc/self/fd/" + std::to_string(out_);
  auto link = [&](const std::string& name) {
    return linkat(AT_FDCWD, proc.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  };
  if (!existed_) {
    // Nothing to replace: linked under the target's own name, with no moment of a second name.
    int err = link(name_);
    if (err != EEXIST) return err;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(dir_, name_);
    int entry = ClaimEntry(dir_, name);
    if (entry < 0) return EMFILE;
    int err = link(name);
    if (err == 0) {
      temp_name_ = name;
      slot_ = entry;
      return 0;
    }
    ReleaseEntry(entry);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

std::optional<std::string> OutputFile::CommitReplace() {
  if (auto err = Flush()) return err;
  if (fsync(out_) != 0) return Fail("sync", errno);
  {
    // Between naming the temporary file and renaming it, no signal may end the program.
    SignalBlock block;
    if (unnamed_) {
      if (int err = LinkUnnamed()) return Fail("rename", err);
    }
    if (!temp_name_.empty() && renameat(dir_, temp_name_.c_str(), dir_, name_.c_str()) != 0) {
      int err = errno;
      unlinkat(dir_, temp_name_.c_str(), 0);
      ReleaseEntry(slot_);
      slot_ = -1;
      temp_name_.clear();
      if (err != EBUSY || !existed_) return Fail("rename", err);
      // A file mounted over its name cannot be renamed over; it is rewritten in place from the
      // complete temporary file instead.
      off_t size = lseek(out_, 0, SEEK_END);
      int target = openat(dir_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      if (size < 0 || target < 0) return Fail("open", errno);
      stage_ = out_;
      staged_ = static_cast<uint64_t>(size);
      out_ = target;
      unnamed_ = false;
      method_ = Method::kInPlace;
      return CommitInPlace();
    }
    ReleaseEntry(slot_);
    slot_ = -1;
    temp_name_.clear();
  }
  // Make the new name durable; a failure here no longer endangers either version.
  fsync(dir_);
  Discard();
  return std::nullopt;
}

std::optional<std::string> OutputFile::CommitInPlace() {
  const uint64_t total = staged_ + buffer_.size();
  // Reserve the room first, so that a disk without it fails while the old content is intact.
  if (total > 0 && fallocate(out_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return Fail("write", errno);
  }
  // An interruption now would leave neither version; it waits until the file is whole.
  SignalBlock block;
  std::vector<char> chunk(staged_ > 0 ? kBufferSize : 0);
  for (uint64_t off = 0; off < staged_;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), staged_ - off));
    ssize_t n = pread(stage_, chunk.data(), want, static_cast<off_t>(off));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("write", n < 0 ? errno : EIO);
    if (int err = WriteAllAt(out_, chunk.data(), static_cast<size_t>(n), static_cast<off_t>(off)))
      return Fail("write", err);
    off += static_cast<uint64_t>(n);
  }
  if (int err = WriteAllAt(out_, buffer_.data(), buffer_.size(), static_cast<off_t>(staged_)))
    return Fail("write", err);
  if (ftruncate(out_, static_cast<off_t>(total)) != 0) return Fail("write", errno);
  if (fsync(out_) != 0) return Fail("sync", errno);
  int fd = out_;
  out_ = -1;
  if (close(fd) != 0) return Fail("close", errno);
  Discard();
  return std::nullopt;
}

std::optional<std::string> WriteOutputFile(const std::string& target, std::string_view content) {
  OutputFile file(target);
  if (auto err = file.Open()) return err;
  if (auto err = file.Write(content)) return err;
  return file.Commit();
}

}  // namespace toolbox
