// Writing the Go asset source and its manifest, streaming file contents one after another.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stowlet/fs.h"
#include "toolbox/output_file.h"

namespace stowlet {

class WriteBehind;

// Writes the asset source to `target` through an OutputFile: the package header, one entry line
// per added file (its path as a Go string literal and its content in base64), and the closing
// brace. A regular file at `target` changes only on a successful Commit; without one, nothing is
// left behind. Reading and encoding go on in the caller's thread while a second thread writes
// the text encoded before; memory use is bounded by the block sizes, whatever the files hold.
class AssetWriter {
 public:
  // `block` is the read size in bytes, rounded down to a multiple of 3 (at least 3).
  explicit AssetWriter(std::string target, size_t block = kDefaultBlock);
  ~AssetWriter();

  // Prepares the output file and writes the header.
  std::optional<std::string> Open();
  // Writes the entry line of the file at `path`, read from `fd` when that is open and otherwise
  // opened now (through a symbolic link) as a file that was found to be a regular one.
  std::optional<std::string> Add(const std::string& path, Fd fd = Fd());
  // Writes the closing line and puts the file in place of the target.
  std::optional<std::string> Commit();

  // Small enough to stay in the CPU's cache between the read and the encoding.
  static constexpr size_t kDefaultBlock = 3 << 16;
  // Encoded text is handed to the writing thread in pieces of about this size.
  static constexpr size_t kWriteBlock = 2 << 20;

 private:
  std::optional<std::string> Append(std::string_view text);
  std::optional<std::string> Flush();
  std::optional<std::string> MakeRoom(size_t n);

  toolbox::OutputFile file_;
  std::unique_ptr<WriteBehind> writer_;  // declared after file_, so it stops first
  size_t block_;
  std::vector<unsigned char> in_;
  std::vector<char> out_;
  size_t used_ = 0;
};

// Writes the manifest to `target` through an OutputFile: each path followed by a line end.
std::optional<std::string> WriteManifest(const std::string& target,
                                         const std::vector<std::string>& paths);

// Everything after the arguments: walks `roots`, collects and sorts the file paths, writes the
// asset source to `outfile` and the manifest to `outfile` + ".manifest", calling `created` with
// each name once that file is in place. Returns the first error; outputs not yet in place are
// then left as they were.
std::optional<std::string> Pack(const std::vector<std::string>& roots, const std::string& outfile,
                                const std::function<void(const std::string&)>& created);

}  // namespace stowlet
