#include "stowlet/walk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "stowlet/fs.h"
#include "stowlet/paths.h"
#include "toolbox/toolbox.h"

namespace stowlet {

namespace {

// A folder whose subfolders are being walked; an explicit stack keeps deep trees off the C stack.
struct Frame {
  std::string path;
  std::vector<std::string> subdirs;
  size_t next = 0;
};

// Records `path` and, when it can be listed, pushes a frame for its subfolders.
void Visit(std::string path, std::vector<Frame>* stack, std::vector<std::string>* dirs,
           std::vector<DirEntry>* scratch) {
  dirs->push_back(path);
  if (ListDir(path, scratch)) return;
  Frame frame;
  frame.path = std::move(path);
  for (auto& e : *scratch) {
    if (e.is_dir) frame.subdirs.push_back(std::move(e.name));
  }
  stack->push_back(std::move(frame));
}

}  // namespace

std::optional<std::string> Walk(const std::vector<std::string>& roots,
                                std::vector<std::string>* dirs) {
  std::vector<DirEntry> scratch;
  for (const auto& root : roots) {
    struct stat st;
    if (lstat(root.c_str(), &st) != 0) return toolbox::SysError("lstat", root, errno);
    if (!S_ISDIR(st.st_mode)) continue;
    std::vector<Frame> stack;
    Visit(root, &stack, dirs, &scratch);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.subdirs.size()) {
        stack.pop_back();
        continue;
      }
      std::string child = JoinPath(top.path, top.subdirs[top.next++]);
      Visit(std::move(child), &stack, dirs, &scratch);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Collect(const std::vector<std::string>& dirs,
                                   std::vector<FoundFile>* files) {
  // Half the descriptor limit at most, leaving the rest to the output files and the folders.
  struct rlimit limit;
  size_t keep = kKeptOpen;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    keep = std::min<size_t>(keep, limit.rlim_cur / 2);

  std::vector<DirEntry> entries;
  for (const auto& dir : dirs) {
    if (auto err = ListDir(dir, &entries)) return err;
    for (const auto& e : entries) {
      if (e.is_dir) continue;
      FoundFile found{JoinPath(dir, e.name), Fd()};
      // Checked now, so that the failure reported is the first one met folder by folder, and
      // before any output is touched; the content itself is read later, while writing.
      Known known = e.is_regular ? Known::kRegularFile : Known::kNothing;
      if (auto err = OpenRegularFile(found.path, known, &found.fd)) return err;
      if (files->size() >= keep) found.fd = Fd();
      files->push_back(std::move(found));
    }
  }
  return std::nullopt;
}

}  // namespace stowlet
