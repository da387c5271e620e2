// Writes a program's output file: keeps everything that truncating and rewriting the file in
// place would keep, and replaces it atomically wherever that costs none of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolbox {

// One output file, written whole. How it is written depends on what the target is:
// - absent, or a regular file with one link: the content goes to a temporary file in the same
//   folder (unnamed where the file system allows) that Commit() syncs and renames over the
//   target; an existing file's mode, owner, group and extended attributes are kept;
// - a regular file with several links, or whose owner, group, mode bits or attributes a new file
//   could not get, in a folder the user cannot write, mounted over its name, or named through a
//   /proc link (/dev/stdout): rewritten in place at Commit(), once the whole content exists
//   (content beyond the buffer waits in an unnamed temporary file) and room for it is reserved;
// - a device or named pipe: opened and written into as it comes, never replaced; a named pipe
//   without a reader and a socket are refused at once;
// - a symbolic link: followed; a dangling one gets the file it points to created, the link stays.
// A target the user may not write is refused. Until Commit() the target is untouched, except a
// device or named pipe; destroying the object without Commit() leaves nothing behind, and so do
// SIGINT, SIGTERM and SIGHUP. Every operation returns an error text naming the target, or nullopt.
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Examines the target and prepares the write. Must succeed before Write or Commit.
  std::optional<std::string> Open();
  // Appends `data`; small writes are gathered in a buffer.
  std::optional<std::string> Write(std::string_view data);
  // Puts the whole content in place and makes it durable.
  std::optional<std::string> Commit();

  const std::string& target() const { return target_; }

 private:
  enum class Method { kNone, kReplace, kInPlace, kStream };

  std::optional<std::string> OpenDirect(mode_t mode);
  std::optional<std::string> OpenInPlace();
  int CreateTemp();
  bool MatchOriginal(const std::string& original, const struct stat& st);
  int Sink();
  std::optional<std::string> Flush();
  int LinkUnnamed();
  std::optional<std::string> CommitReplace();
  std::optional<std::string> CommitInPlace();
  std::optional<std::string> Fail(const std::string& op, int err);
  void DropTemp();
  void Discard();

  std::string target_;  // as the user named it; every error names it
  Method method_ = Method::kNone;
  int dir_ = -1;               // folder of the file that is written
  std::string name_;           // its name in dir_
  bool existed_ = false;       // a file was there when opened
  int out_ = -1;               // the temporary file (replace) or the target (in place, stream)
  bool unnamed_ = false;       // out_ is an unnamed temporary file
  std::string temp_name_;      // the named temporary file in dir_, while there is one
  int slot_ = -1;              // its entry in the list that the signal handler removes
  int stage_ = -1;             // in place: unnamed file holding the content flushed so far
  uint64_t staged_ = 0;        // bytes in stage_
  bool block_device_ = false;  // stream: the target is a block device, which can be synced
  std::string buffer_;
};

// Writes `content` as the whole of `target` through an OutputFile.
std::optional<std::string> WriteOutputFile(const std::string& target, std::string_view content);

}  // namespace toolbox
