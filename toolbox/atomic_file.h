// Replaces a file so that it is always either its old self or the complete new content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolbox {

// Writes to a temporary file in the target's folder; Commit() flushes it to disk, gives it the
// target's permission bits (or 0755 less the umask for a new file) and renames it over the target.
// If the object is destroyed without a successful Commit(), the temporary file is removed.
// Every operation returns an error text on failure, or nullopt.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file. Must succeed before Write or Commit.
  std::optional<std::string> Open();
  // Appends `data`; small writes are gathered in a buffer.
  std::optional<std::string> Write(std::string_view data);
  // Flushes, syncs and renames the temporary file over the target.
  std::optional<std::string> Commit();

  const std::string& target() const { return target_; }
  // Path of the temporary file while it exists, else empty.
  const std::string& temp_path() const { return temp_; }

 private:
  std::optional<std::string> Flush();
  std::optional<std::string> Fail(const std::string& op, const std::string& path, int err);
  void Discard();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::string buffer_;
};

// Replaces `target` with `content` through an AtomicFile.
std::optional<std::string> WriteFileAtomic(const std::string& target, std::string_view content);

}  // namespace toolbox
