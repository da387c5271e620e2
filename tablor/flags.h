// The command line of tablor: its settings, the flag parser and the usage screen.
#pragma once

#include <string>
#include <vector>

namespace tablor {

// What the command line asks for; defaults are false and empty.
struct Settings {
  bool noDrop = false;
  std::string inputFile;
  std::string tableName;
  bool outSQL = false;
  bool outGolang = false;
};

enum class FlagOutcome {
  kRun,    // settings are filled; go on
  kHelp,   // -h or -help: show the usage screen only
  kError,  // a bad command line: show `error`, then the usage screen
};

struct FlagResult {
  FlagOutcome outcome = FlagOutcome::kRun;
  Settings settings;
  std::string error;  // the one-line message for kError, without a line end
};

// Parses `args` (the arguments after the program path). Flags take one or two hyphens; "--" or
// the first argument that is not a flag ends them, and everything from there on is ignored.
FlagResult ParseFlags(const std::vector<std::string>& args);

// The usage screen, eleven lines, each ending in a line end; `program` is argument zero.
std::string Usage(const std::string& program);

}  // namespace tablor
