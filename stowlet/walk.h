// Finding the files to pack: the folder walk and the collection of file paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stowlet/fs.h"

namespace stowlet {

// Walks each root in order, depth first, a folder before its contents, entries in ascending name
// order, following no symbolic links, and appends every folder visited to `dirs`: the root as
// typed, the folders below it joined and cleaned. A folder that cannot be listed is recorded with
// nothing below it; a root that is not a folder (a symbolic link to one included) records
// nothing. A root that cannot be examined at all (it does not exist, say) is an error.
std::optional<std::string> Walk(const std::vector<std::string>& roots,
                                std::vector<std::string>* dirs);

// A file found by Collect; `fd` is its descriptor, open for reading, for the first files found
// (kKeptOpen at most, and no more than half the descriptor limit), and closed for the others,
// which are opened again when read.
struct FoundFile {
  std::string path;
  Fd fd;
};

// Lists each folder of `dirs` in order and appends every entry that is not a folder to `files`,
// in the order found, after checking that it opens for reading as a regular file. The first
// folder that cannot be listed, or file that cannot be opened, is the error.
std::optional<std::string> Collect(const std::vector<std::string>& dirs,
                                   std::vector<FoundFile>* files);

// How many descriptors Collect keeps open at most: few enough for a low descriptor limit and for
// the kernel's memory, many enough that a tree of a few thousand files is opened once.
constexpr size_t kKeptOpen = 4096;

}  // namespace stowlet
