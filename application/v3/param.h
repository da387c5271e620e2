// The parameter table: registration, parsing of the command line and the environment, and the
// usage screen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "application/v3/format.h"

namespace appv3 {

class App;

// Named parameters in registration order with their attributes and the values collected by
// Parse. Lookups of absent names yield the empty text, false or no values.
class Param {
 public:
  // Registers a parameter. `required` and `isbool` count as set only when exactly "y".
  // A second registration of a name adds a second position and replaces its attributes.
  void Add(const std::string& name, const std::string& descr, const std::string& def,
           const std::string& required, const std::string& isbool);
  // Registers a parameter under `parent`: it is indented below it on the usage screen, and it
  // is required only while the parent is switched on.
  void AddChild(const std::string& parent, const std::string& name, const std::string& descr,
                const std::string& def, const std::string& required, const std::string& isbool);

  // Adds the framework's own options, then collects values from the environment variables of
  // `app`, then from `args` (program name first), fills defaults and checks required
  // parameters. Returns the first problem found: a valued parameter given last without its
  // value, or the list of missing required parameters.
  std::optional<Error> Parse(const std::vector<std::string>& args, const App& app);

  // True when `name` is registered and its first value is exactly "true".
  bool Bool(const std::string& name) const;
  // The first value of `name`, or the empty text.
  std::string String(const std::string& name) const;
  // Writes the usage screen of `app` to its output stream.
  void Usage(const App& app) const;

  std::vector<int64_t> _idx;
  std::map<std::string, int64_t> _ridx;
  std::map<int64_t, std::string> _name;
  std::map<std::string, std::string> _descr;
  std::map<std::string, std::string> _default;
  std::map<std::string, std::string> _isbool;
  std::map<std::string, std::string> _required;
  std::map<std::string, bool> _exists;
  std::map<std::string, std::vector<std::string>> _value;
  std::map<std::string, std::string> _parent;
  std::vector<std::string> _other;
};

}  // namespace appv3
