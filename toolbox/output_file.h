// Writes a program's output file: the old file stays whole until the new content is complete,
// and whatever truncating and rewriting the file in place would keep is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolbox {

// One output file, written whole. An existing target is opened once, following links as the
// kernel does, and what that descriptor is decides how the content goes there:
// - a device or named pipe, or a file this process already has open named through /proc
//   (/dev/stdout): written into as the content comes, at that descriptor's own offset, never
//   replaced; a named pipe without a reader and a socket are refused at once;
// - nothing (a dangling link gets the file it points to), or a regular file with one link whose
//   mode, owner, group, extended attributes and inode flags a new file can be given: the content
//   goes to an unnamed file in the target's folder, which Commit() syncs and links or renames
//   over the name;
// - any other regular file (several links, attributes a new file cannot get, a folder that takes
//   no new names): the content waits in memory and then in an unnamed file in $TMPDIR, and
//   Commit() copies it into the file, the part beyond the old size first, so that a full disk
//   leaves the old content.
// A file the user may not write, or without any write permission bit, is refused. Until Commit()
// a regular file is untouched; destroying the object without Commit() leaves nothing behind, and
// so do SIGINT, SIGTERM and SIGHUP. Every operation returns an error text naming the target, or
// nullopt.
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the target and prepares the write. Must succeed before Write or Commit.
  std::optional<std::string> Open();
  // Appends `data`; small writes are gathered in a buffer.
  std::optional<std::string> Write(std::string_view data);
  // Puts the whole content in place and makes it durable.
  std::optional<std::string> Commit();

 private:
  enum class Method { kNone, kStream, kReplace, kInPlace };

  std::optional<std::string> OpenNew();
  bool PrepareReplace(const std::string& path);
  bool Replaceable();
  int OpenFolder(const std::string& path);
  int Stage(int dir, bool to_link);
  std::optional<std::string> Put(std::string_view data);
  std::optional<std::string> Flush();
  int Link();
  int CopyRange(uint64_t from, uint64_t to);
  std::optional<std::string> CopyIn();
  std::optional<std::string> Finish();
  std::optional<std::string> Fail(const std::string& op, int err);
  void CloseStage();
  void Discard();

  std::string target_;  // as the user named it; every error names it
  Method method_ = Method::kNone;
  int held_ = -1;              // the existing target, opened once; for a stream, what is written
  bool block_device_ = false;  // the stream is a block device, which can be synced
  int dir_ = -1;               // replace: the folder the new file goes into
  std::string name_;           // and its name there
  int stage_ = -1;             // the file holding the content flushed so far
  uint64_t staged_ = 0;        // bytes in it
  std::string temp_name_;      // stage_'s hidden name in dir_, where it could not be unnamed
  int slot_ = -1;              // that name's entry in the list the signal handler removes
  std::string buffer_;
};

// Writes `content` as the whole of `target` through an OutputFile.
std::optional<std::string> WriteOutputFile(const std::string& target, std::string_view content);

}  // namespace toolbox
