// The table of usage examples shown at the end of the usage screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace appv3 {

// Example lines in registration order; "<appname>" in a line stands for the application's name.
class Example {
 public:
  // Registers one example line; "-" is an empty line on the usage screen.
  void Add(const std::string& example);

  std::vector<int64_t> _idx;
  std::map<int64_t, std::string> _name;
};

}  // namespace appv3
