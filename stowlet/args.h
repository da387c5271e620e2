// The command line of stowlet: "-d" folders and the "-o" output name, read in pairs.
#pragma once

#include <string>
#include <vector>

namespace stowlet {

// What the command line asks for.
enum class Action {
  kPack,   // pack `dirs` into `outfile`
  kUsage,  // print the usage line and end with status 0
};

struct Args {
  Action action = Action::kUsage;
  std::vector<std::string> dirs;      // "-d" values in command-line order
  std::string outfile = "assets.go";  // the last "-o" value
};

// Reads `argv` (program path first) as option-value pairs. An option other than "-d" or "-o",
// an option without a value, or no "-d" at all asks for the usage line.
Args ParseArgs(const std::vector<std::string>& argv);

// The usage line for the program started as `argv0`.
std::string UsageLine(const std::string& argv0);

}  // namespace stowlet
