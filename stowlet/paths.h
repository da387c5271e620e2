// Lexical path operations: cleaning, joining and the last element, all without touching the disk.
#pragma once

#include <string>
#include <string_view>

namespace stowlet {

// The shortest path that names the same file by lexical processing alone: repeated "/" become
// one, "." elements go, each ".." goes with the element before it (when that exists and is not
// ".."), ".." right after a leading "/" goes, and no "/" is left at the end ("/" stays "/").
// An empty path becomes ".".
std::string CleanPath(std::string_view path);

// `dir` and `name` joined by "/" and cleaned; an empty side is left out.
std::string JoinPath(std::string_view dir, std::string_view name);

// The last element of `path`, trailing slashes ignored; "." for an empty path and "/" for a
// path of slashes only.
std::string BaseName(std::string_view path);

}  // namespace stowlet
