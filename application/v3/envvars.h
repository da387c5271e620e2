// The table of environment variables that feed parameters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace appv3 {

// Environment variables in registration order. `_descr` maps a variable's name to the text
// shown under it on the usage screen, which is also the name of the parameter it feeds.
class Envvar {
 public:
  // Registers variable `name` feeding parameter `param`; the name "-" is an empty usage line.
  void Add(const std::string& name, const std::string& param);

  std::vector<int64_t> _idx;
  std::map<int64_t, std::string> _name;
  std::map<std::string, std::string> _descr;
};

}  // namespace appv3
