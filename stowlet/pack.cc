#include "stowlet/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "stowlet/base64.h"
#include "stowlet/fs.h"
#include "stowlet/go_literal.h"
#include "stowlet/walk.h"
#include "toolbox/toolbox.h"

namespace stowlet {

namespace {

constexpr std::string_view kHeader = "package main\n\nvar mapOfAssets = map[string]string{\n";
constexpr std::string_view kFooter = "}\n";

}  // namespace

// Writes blocks of text into an OutputFile on a thread of its own, so that the caller fills the
// next block meanwhile: two buffers, one filled by the caller and one being written.
class WriteBehind {
 public:
  explicit WriteBehind(toolbox::OutputFile* file) : file_(file), thread_([this] { Run(); }) {}
  ~WriteBehind() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Waits until the block handed over before is written, then takes the first `size` bytes of
  // `*block` to write, leaving in `*block` the buffer of the block before, of the same
  // capacity. Returns the error of an earlier write; after one, nothing more is written.
  std::optional<std::string> Hand(std::vector<char>* block, size_t size) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    if (error_) return error_;
    spare_.swap(*block);
    if (block->size() != spare_.size()) block->resize(spare_.size());
    size_ = size;
    busy_ = true;
    lock.unlock();
    wake_.notify_one();
    return std::nullopt;
  }

  // Waits until every block handed over is written; returns the first error.
  std::optional<std::string> Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    return error_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      auto err = file_->Write(std::string_view(spare_.data(), size_));
      lock.lock();
      if (err && !error_) error_ = std::move(err);
      busy_ = false;
      done_.notify_one();
    }
  }

  toolbox::OutputFile* file_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a block to write, or the end
  std::condition_variable done_;  // the block is written
  std::vector<char> spare_;       // the block being written, or the buffer to hand back
  size_t size_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::optional<std::string> error_;
  std::thread thread_;  // started last, once every member it uses exists
};

AssetWriter::AssetWriter(std::string target, size_t block)
    : file_(std::move(target)), block_(std::max<size_t>(3, block - block % 3)) {}

AssetWriter::~AssetWriter() = default;

std::optional<std::string> AssetWriter::Open() {
  in_.resize(block_);
  // Room for one encoded block plus the text around an entry, and at least kWriteBlock: pieces
  // of a megabyte or more pass through the file writer without another copy.
  out_.resize(std::max(Base64Length(block_), kWriteBlock) + (64 << 10));
  used_ = 0;
  if (auto err = file_.Open()) return err;
  writer_ = std::make_unique<WriteBehind>(&file_);
  return Append(kHeader);
}

std::optional<std::string> AssetWriter::Flush() {
  // Before a successful Open there is no thread, and the file writer gives the error.
  if (!writer_) return file_.Write({});
  if (used_ == 0) return std::nullopt;
  auto err = writer_->Hand(&out_, used_);
  used_ = 0;
  return err;
}

std::optional<std::string> AssetWriter::MakeRoom(size_t n) {
  if (out_.size() - used_ >= n) return std::nullopt;
  return Flush();
}

std::optional<std::string> AssetWriter::Append(std::string_view text) {
  // In pieces, so that a path longer than the buffer goes the same way as the rest.
  while (!text.empty()) {
    if (auto err = MakeRoom(1)) return err;
    size_t n = std::min(text.size(), out_.size() - used_);
    std::memcpy(out_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
  return std::nullopt;
}

std::optional<std::string> AssetWriter::Add(const std::string& path, Fd fd) {
  // Devices, FIFOs and sockets can block or never end; only regular files are packed.
  if (!fd.is_open()) {
    if (auto err = OpenRegularFile(path, Known::kRegularFile, &fd)) return err;
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::string lead = "\t\t\t";
  lead += GoStringLiteral(path);
  lead += ": \"";
  if (auto err = Append(lead)) return err;

  size_t carry = 0;  // bytes of an incomplete 3-byte group kept at the start of in_
  while (true) {
    ssize_t got = read(fd.get(), in_.data() + carry, block_ - carry);
    if (got < 0) {
      if (errno == EINTR) continue;
      return toolbox::SysError("read", path, errno);
    }
    if (got == 0) break;
    size_t have = carry + static_cast<size_t>(got);
    size_t whole = have - have % 3;
    if (auto err = MakeRoom(whole / 3 * 4)) return err;
    Base64EncodeGroups(in_.data(), whole, out_.data() + used_);
    used_ += whole / 3 * 4;
    carry = have - whole;
    std::memmove(in_.data(), in_.data() + whole, carry);
  }
  if (auto err = MakeRoom(4 + 3)) return err;
  used_ += Base64EncodeTail(in_.data(), carry, out_.data() + used_);
  return Append("\",\n");
}

std::optional<std::string> AssetWriter::Commit() {
  if (auto err = Append(kFooter)) return err;
  if (auto err = Flush()) return err;
  if (writer_) {
    if (auto err = writer_->Wait()) return err;
    writer_.reset();
  }
  return file_.Commit();
}

std::optional<std::string> WriteManifest(const std::string& target,
                                         const std::vector<std::string>& paths) {
  toolbox::OutputFile file(target);
  if (auto err = file.Open()) return err;
  for (const auto& p : paths) {
    if (auto err = file.Write(p)) return err;
    if (auto err = file.Write("\n")) return err;
  }
  return file.Commit();
}

std::optional<std::string> Pack(const std::vector<std::string>& roots, const std::string& outfile,
                                const std::function<void(const std::string&)>& created) {
  std::vector<std::string> dirs;
  if (auto err = Walk(roots, &dirs)) return err;
  std::vector<FoundFile> files;
  if (auto err = Collect(dirs, &files)) return err;
  dirs.clear();
  dirs.shrink_to_fit();
  std::sort(files.begin(), files.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });

  // Created only now, after every folder has been listed, so it never packs itself.
  {
    AssetWriter writer(outfile);
    if (auto err = writer.Open()) return err;
    for (auto& f : files) {
      if (auto err = writer.Add(f.path, std::move(f.fd))) return err;
    }
    if (auto err = writer.Commit()) return err;
  }
  created(outfile);

  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (auto& f : files) paths.push_back(std::move(f.path));
  files.clear();
  std::string manifest = outfile + ".manifest";
  if (auto err = WriteManifest(manifest, paths)) return err;
  created(manifest);
  return std::nullopt;
}

}  // namespace stowlet
