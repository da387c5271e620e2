// Small file helpers shared by the programs.
#pragma once

#include <string>

namespace toolbox {

// True when the named file can be opened for reading (a directory counts); false on any failure.
bool FileExists(const std::string& filename);

// The system's reason for `err` in the lower-case form the programs print,
// such as "no such file or directory".
std::string ErrnoText(int err);

// "<op> <path>: <reason>", the form of every file error the programs report.
std::string SysError(const std::string& op, const std::string& path, int err);

}  // namespace toolbox
