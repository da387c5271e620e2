#include "stowlet/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

AssetWriter::AssetWriter(std::string target, size_t block)
    : file_(std::move(target)), block_(std::max<size_t>(3, block - block % 3)) {}

std::optional<std::string> AssetWriter::Open() {
  in_.resize(block_);
  // Room for one encoded block plus the text around an entry; flushes of this size pass
  // through the file writer without another copy.
  out_.resize(Base64Length(block_) + (64 << 10));
  used_ = 0;
  if (auto err = file_.Open()) return err;
  return Append(kHeader);
}

std::optional<std::string> AssetWriter::Flush() {
  if (used_ == 0) return std::nullopt;
  auto err = file_.Write(std::string_view(out_.data(), used_));
  used_ = 0;
  return err;
}

std::optional<std::string> AssetWriter::MakeRoom(size_t n) {
  if (out_.size() - used_ >= n) return std::nullopt;
  return Flush();
}

std::optional<std::string> AssetWriter::Append(std::string_view text) {
  if (text.size() > out_.size()) {
    if (auto err = Flush()) return err;
    return file_.Write(text);
  }
  if (auto err = MakeRoom(text.size())) return err;
  std::memcpy(out_.data() + used_, text.data(), text.size());
  used_ += text.size();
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
