/*
 * Lexical path helpers that never touch the disk: CleanPath rewrites a path in one left-to-right
 * pass into `out`, JoinPath joins with "/" and leaves all normalizing to CleanPath, and BaseName
 * trims trailing slashes and keeps the text after the last one.
 */
#include "stowlet/paths.h"

namespace stowlet {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  // Length of `out` that a ".." may not remove: the leading "/" or earlier ".." elements.
  size_t dotdot = 0;
  if (rooted) {
    out.push_back('/');
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      // Pops the last element by scanning back to its '/' or to `dotdot`: "a/b" with dotdot 0
      // becomes "a", "../c" with dotdot 2 becomes "..", and "/a" with dotdot 1 becomes "/".
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      // A "/" goes before each element except the first; in a rooted path the leading "/" serves
      // as that separator.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      while (r < n && path[r] != '/') out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return name.empty() ? std::string() : CleanPath(name);
  if (name.empty()) return CleanPath(dir);
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir).push_back('/');
  joined.append(name);
  return CleanPath(joined);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace stowlet
