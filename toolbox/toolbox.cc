#include "toolbox/toolbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace toolbox {

bool FileExists(const std::string& filename) {
  // Non-blocking, so that a named pipe without a writer cannot stall the check.
  int fd = open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string ErrnoText(int err) {
  char buf[256];
  std::string text = strerror_r(err, buf, sizeof buf);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string SysError(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + ErrnoText(err);
}

}  // namespace toolbox
