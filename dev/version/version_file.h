// The VERSION file: reading its three numbers, bumping them by mode, and writing them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/v3/format.h"

namespace versiontool {

struct VersionNumber {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t maint = 0;
  bool operator==(const VersionNumber&) const = default;
};

struct ParsedVersion {
  VersionNumber number;
  std::optional<appv3::Error> error;
};

// Reads the content of a VERSION file: fields split at ".", the first three converted by
// ParseInt, the third after its trailing "\n" characters are removed; further fields are
// ignored. Fewer than three fields is an error. Runs in time linear in the content.
ParsedVersion ParseVersion(std::string_view content);

struct BumpResult {
  VersionNumber number;
  std::optional<appv3::Error> error;
};

// Applies `mode`: 1 development (0.0.maint+1), 2 initialise (1.0.0), 3 major+1, 4 minor+1,
// 5 maint+1; any other mode keeps the numbers. A number that cannot be raised without
// overflowing is an error.
BumpResult Bump(VersionNumber number, int64_t mode);

// "major.minor.maint" in plain decimal, without a line end.
std::string FormatVersion(const VersionNumber& number);

// The whole content of the regular file at `path`, or the error ("read VERSION: is a
// directory", "read VERSION: not a regular file"). Never waits for a writer of a named pipe.
struct FileContent {
  std::string content;
  std::optional<appv3::Error> error;
};
FileContent ReadWholeFile(const std::string& path);

// An exclusive flock(2) lock on the file at a path, held from Acquire until the object goes, so
// that runs of the tool started together read and write VERSION one after another. The lock sits
// on the file itself, which leaves nothing behind; a run that finds the file replaced by the time
// it holds the lock locks the new one instead.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `path`. While another holder keeps it and the file does not change for
  // kWaitSeconds, the error is "<path> is locked by another process"; other runs finishing their
  // bumps change the file and keep the wait going. A file system without locks leaves the file
  // unlocked.
  std::optional<appv3::Error> Acquire(const std::string& path);

  static constexpr int kWaitSeconds = 5;

 private:
  int fd_ = -1;
};

}  // namespace versiontool
