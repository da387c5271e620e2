// The first-generation console helper: one application object that prints usage lines, plain
// lines and "[info] " lines, uncoloured, on standard output.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace appv1 {

// A program's name, version, build label, usage lines and debug switch. Every line it prints is
// flushed at once, so it reaches the terminal before anything written to standard error later.
class App {
 public:
  // `out` is where the lines go; standard output unless a test redirects it.
  App(std::string name, std::string version, std::string build, std::vector<std::string> usage,
      bool debug, std::ostream& out = std::cout);

  // Prints the usage lines in order, the first one after the mark "[usage] "; nothing when the
  // list is empty.
  void Usage() const;

  // Prints the values as one line: each in its plain form, one blank between two values.
  template <typename... Values>
  void Out(const Values&... values) const {
    std::ostringstream line;
    bool first = true;
    ((line << (first ? "" : " "), Put(line, values), first = false), ...);
    line << '\n';
    Emit(line.str());
  }

  // Prints the mark "[info] " and then the values as Out does.
  template <typename... Values>
  void Info(const Values&... values) const {
    Emit("[info] ");
    Out(values...);
  }

  // The program's version.
  std::string Version() const { return version_; }

  const std::string& name() const { return name_; }
  const std::string& build() const { return build_; }
  const std::vector<std::string>& usage() const { return usage_; }
  bool debug() const { return debug_; }

 private:
  template <typename T>
  static void Put(std::ostream& os, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      os << (value ? "true" : "false");
    } else {
      os << value;
    }
  }
  void Emit(const std::string& text) const;

  std::string name_;
  std::string version_;
  std::string build_;
  std::vector<std::string> usage_;
  bool debug_;
  std::ostream* out_;
};

// Makes the application object; the five fields take the five arguments in order.
App New(std::string name, std::string version, std::string build, std::vector<std::string> usage,
        bool debug);

}  // namespace appv1
