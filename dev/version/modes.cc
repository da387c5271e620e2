#include "dev/version/modes.h"

namespace versiontool {

const std::unordered_map<std::string, int64_t> modes = {
    {"--default", 0}, {"dvlp", 1}, {"init", 2}, {"major", 3}, {"minor", 4}, {"maint", 5},
};

void RegisterParams(appv3::Param& param) {
  param.Add("init", "create new VERSION file with this value", "1.0.0", "n", "n");
  param.Add("major", "bump major version", "n", "n", "y");
  param.Add("minor", "bump minor version", "n", "n", "y");
  param.Add("maint", "bump maintenance version", "n", "n", "y");
  param.Add("dvlp", "bump development version", "n", "n", "y");
}

int64_t getMode(const appv3::Param& param) {
  // A fixed order, so that a command line naming several modes always gets the same one.
  for (const char* key : {"dvlp", "init", "major", "minor", "maint"}) {
    if (param.Bool(key)) return modes.at(key);
  }
  return modes.at("--default");
}

}  // namespace versiontool
