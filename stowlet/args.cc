/*
 * Reads the stowlet command line as option-value pairs after the program path, and builds its
 * usage line. The first malformed pair stops the reading and asks for usage.
 */
#include "stowlet/args.h"

#include "stowlet/paths.h"

namespace stowlet {

Args ParseArgs(const std::vector<std::string>& argv) {
  Args args;
  for (size_t i = 1; i < argv.size(); i += 2) {
    const std::string& option = argv[i];
    // An option with no value ends the reading, as in {"prog", "-d"}: i = 1 and i + 1 = 2 is not
    // below 2.
    if ((option != "-d" && option != "-o") || i + 1 >= argv.size()) {
      args.action = Action::kUsage;
      return args;
    }
    if (option == "-d")
      args.dirs.push_back(argv[i + 1]);
    else
      args.outfile = argv[i + 1];
  }
  args.action = args.dirs.empty() ? Action::kUsage : Action::kPack;
  return args;
}

std::string UsageLine(const std::string& argv0) {
  return BaseName(argv0) + " -d /path/to/assets -o assets.go";
}

}  // namespace stowlet
