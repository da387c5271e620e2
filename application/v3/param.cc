/*
 * Implements the parameter table. Each attribute lives in its own map keyed by name, and
 * registration positions keep the usage screen in order. Parse registers the framework options,
 * gathers values from the environment and then from the command line, fills defaults and checks
 * required names. Bool and String then read the first collected value. Usage prints the parameter,
 * environment and example tables of an App, in that order.
 */
#include "application/v3/param.h"

#include <cstdlib>
#include <ostream>

#include "application/v3/application.h"

namespace appv3 {

namespace {

// An absent key yields a default-constructed value: empty text, false, 0 or an empty list.
template <typename Map>
typename Map::mapped_type Lookup(const Map& map, const typename Map::key_type& key) {
  auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type() : it->second;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

void Param::Add(const std::string& name, const std::string& descr, const std::string& def,
                const std::string& required, const std::string& isbool) {
  // Positions count registrations, so a name added twice is listed twice on the usage screen;
  // _ridx keeps only its latest position.
  auto idx = static_cast<int64_t>(_idx.size());
  _idx.push_back(idx);
  _ridx[name] = idx;
  _name[idx] = name;
  _descr[name] = descr;
  _default[name] = def;
  _isbool[name] = isbool;
  _required[name] = required;
  _exists[name] = true;
  // The parent is reset on every Add, so AddChild has to set it afterwards.
  _parent[name] = "";
}

void Param::AddChild(const std::string& parent, const std::string& name, const std::string& descr,
                     const std::string& def, const std::string& required,
                     const std::string& isbool) {
  Add(name, descr, def, required, isbool);
  _parent[name] = parent;
}

std::optional<Error> Param::Parse(const std::vector<std::string>& args, const App& app) {
  // "-" registers as a blank line on the usage screen, separating the framework options from the
  // program's own.
  Add("-", "", "", "", "");
  Add("--version", "display version information then exit", "false", "n", "y");
  Add("--debug", "enable debugging information", "false", "n", "y");
  Add("--nocolor", "disable color output", "false", "n", "y");
  Add("--help", "display this information", "false", "n", "y");

  for (int64_t idx : app.Envvar._idx) {
    std::string var = Lookup(app.Envvar._name, idx);
    std::string target = Lookup(app.Envvar._descr, var);
    const char* value = std::getenv(var.c_str());
    // Environment values are stored ahead of any from the command line in each list. An empty
    // variable counts as unset.
    if (value != nullptr && *value != '\0') _value[target].push_back(value);
  }

  std::optional<Error> err;
  for (size_t pos = 1; pos < args.size(); ++pos) {
    const std::string& name = args[pos];
    // Words that are not registered names, such as positional arguments, go to _other.
    if (!Lookup(_exists, name)) {
      _other.push_back(name);
      continue;
    }
    if (Lookup(_isbool, name) == "y") {
      _value[name].push_back("true");
    } else if (pos + 1 < args.size()) {
      // The next word is taken as the value even when it is itself a registered name.
      _value[name].push_back(args[++pos]);
    } else {
      // The last argument has nothing after it to take as its value.
      err = Error{"missing value for parameter: " + name};
    }
  }

  // Defaults fill only names with no value yet, so a boolean option defaulting to "false" reads as
  // false through Bool.
  for (const auto& [name, def] : _default) {
    auto& values = _value[name];
    if (values.empty() && !def.empty()) values.push_back(def);
  }

  std::string missing;
  for (const auto& [name, flag] : _required) {
    if (flag != "y") continue;
    std::string parent = Lookup(_parent, name);
    // A child counts as required only while Bool reports its parent as on.
    if (!parent.empty() && !Bool(parent)) continue;
    if (Lookup(_value, name).empty()) {
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
  }
  // A missing value is reported ahead of missing required names. Names are joined in map order:
  // missing "b" and "a" give "missing required parameters: a, b".
  if (err) return err;
  if (!missing.empty()) return Error{Sprintf("missing required parameters: %v", missing)};
  return std::nullopt;
}

bool Param::Bool(const std::string& name) const {
  if (!Lookup(_exists, name)) return false;
  auto it = _value.find(name);
  return it != _value.end() && !it->second.empty() && it->second.front() == "true";
}

std::string Param::String(const std::string& name) const {
  auto it = _value.find(name);
  return it == _value.end() || it->second.empty() ? std::string() : it->second.front();
}

void Param::Usage(const App& app) const {
  std::ostream& out = app.out();
  out << Sprintf("%s %s", app.name, app.version) << '\n';
  // Only the name and version line is printed when all three tables are empty, for instance before
  // Parse has added the framework options.
  if (app.Param._idx.empty() && app.Envvar._idx.empty() && app.Example._idx.empty()) return;

  const class Param& param = app.Param;
  if (!param._idx.empty()) {
    out << "\nUSAGE\n" << Sprintf("  $ %s [parameters]", app.name) << "\n\nPARAMETERS\n";
    for (int64_t idx : param._idx) {
      std::string name = Lookup(param._name, idx);
      if (name.empty()) continue;
      if (name == "-") {
        out << '\n';
        continue;
      }
      bool child = !Lookup(param._parent, name).empty();
      std::string indent1(child ? 8 : 2, ' ');
      std::string indent2(child ? 12 : 6, ' ');
      std::string required = Lookup(param._required, name) == "y" ? "(required)" : "";
      std::string def = Lookup(param._default, name);
      std::string shown_default = def.empty() ? "" : Sprintf("(default: %s)", def);
      // The blank before `required` is written even when it is empty, so an optional parameter's
      // line ends in a blank.
      out << Sprintf("%s%s %s", indent1, name, required) << '\n';
      out << Sprintf("%s%s %s", indent2, Lookup(param._descr, name), shown_default) << '\n';
    }
    out << '\n';
  }

  if (!app.Envvar._idx.empty()) {
    out << "ENVIRONMENT VARIABLES\n";
    for (int64_t idx : app.Envvar._idx) {
      std::string name = Lookup(app.Envvar._name, idx);
      if (name.empty()) continue;
      if (name == "-") {
        out << '\n';
        continue;
      }
      out << Sprintf("  %s", name) << '\n';
      out << Sprintf("      %s", Lookup(app.Envvar._descr, name)) << '\n';
    }
    out << '\n';
  }

  if (!app.Example._idx.empty()) {
    out << "EXAMPLES\n";
    for (int64_t idx : app.Example._idx) {
      std::string example = Lookup(app.Example._name, idx);
      if (example.empty()) continue;
      if (example == "-") {
        out << '\n';
        continue;
      }
      out << Sprintf("  %s", ReplaceAll(example, "<appname>", app.name)) << '\n';
    }
    out << '\n';
  }
}

}  // namespace appv3
