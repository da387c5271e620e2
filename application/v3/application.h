// The application object: name, version, the parameter, environment and example tables, a
// key-value store, the colour switch, and every console operation of a program.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "application/v3/colors.h"
#include "application/v3/envvars.h"
#include "application/v3/example.h"
#include "application/v3/format.h"
#include "application/v3/param.h"
#include "application/v3/store.h"

namespace appv3 {

// What App::ParseArgs found: whether the program should go on or end now with status 0 (the
// usage screen or the banner was printed), and the error of the parameter table, if any.
struct ParseResult {
  enum class Next { kRun, kExit };
  Next next = Next::kRun;
  std::optional<appv3::Error> error;
};

// The handle a console program holds for its whole run. Messages go to the output stream
// (standard output unless redirected), the prompt reads from the input descriptor (0 unless
// redirected).
class App {
 public:
  App(std::string name, std::string version);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Parses `args` (program name first) with the framework's options; after the usage screen
  // or the banner it ends the process with status 0. Returns the parameter table's error.
  std::optional<appv3::Error> Parse(const std::vector<std::string>& args);
  // Parse without ending the process: the caller decides what kExit means.
  ParseResult ParseArgs(const std::vector<std::string>& args);

  // Writes the usage screen.
  void Usage() const;
  // "<name>, <version>".
  std::string Version() const;
  // Writes the banner: an info line with Version().
  void Banner() const;

  // Writes the values separated by single blanks and a line end.
  template <typename... Ts>
  void Out(const Ts&... msg) const {
    *out_ << JoinSpaced(msg...) << '\n';
  }
  // Out, after a (green) "[info] " mark.
  template <typename... Ts>
  void Info(const Ts&... msg) const {
    *out_ << Color.Sgreenf("[info] ");
    Out(msg...);
  }
  // Out, after a (red) "[error] " mark; also on the output stream.
  template <typename... Ts>
  void Error(const Ts&... msg) const {
    *out_ << Color.Sredf("[error] ");
    Out(msg...);
  }
  // Writes the values without a line end and returns the line read from the input without its
  // line end, at most 4096 bytes of it; a failed read returns the failure's text ("EOF" at the
  // end of input).
  template <typename... Ts>
  std::string Prompt(const Ts&... msg) const {
    *out_ << JoinPrompt(msg...);
    return ReadAnswer();
  }

  // Writes "[debug] " and `text` as a line when debugging is on.
  void ToDebug(const std::string& text) const;
  // Writes "[error] " and `text` as a line to the error stream (standard error).
  void ToError(const std::string& text) const;
  // Writes `text` as the whole of file `filename` through toolbox::OutputFile.
  std::optional<appv3::Error> ToFile(const std::string& filename, const std::string& text) const;

  // Where messages and prompts go and where answers come from; for tests and embedding.
  void SetOutput(std::ostream& out) { out_ = &out; }
  void SetErrorOutput(std::ostream& err) { err_ = &err; }
  void SetInput(int fd) { in_fd_ = fd; }
  std::ostream& out() const { return *out_; }

  std::string name;
  std::string version;
  std::string usage;
  bool debug = false;
  appv3::Param Param;
  appv3::Envvar Envvar;
  appv3::Example Example;
  appv3::Store Data;
  appv3::Color Color;

 private:
  std::string ReadAnswer() const;

  std::ostream* out_ = &std::cout;
  std::ostream* err_ = &std::cerr;
  int in_fd_ = 0;
};

// A new App with empty tables and colours on.
App New(const std::string& name, const std::string& version);

// Reads one line from `fd` through a fresh buffer of `size` bytes, as App::Prompt does: the
// line without "\n" or "\r\n"; the first `size` bytes (less a final "\r") of a longer line;
// the failure's text when nothing could be read. Bytes read beyond the line are dropped.
std::string ReadLine(int fd, size_t size);

}  // namespace appv3
