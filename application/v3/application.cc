/*
 * Implements parsing, messages, the prompt and file output of the application object. ParseArgs
 * fills the parameter table and then reads the framework switches back from it. Parse acts on that
 * verdict and may end the process.
 */
#include "application/v3/application.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "toolbox/output_file.h"
#include "toolbox/toolbox.h"

namespace appv3 {

App::App(std::string name, std::string version)
    : name(std::move(name)), version(std::move(version)) {}

App New(const std::string& name, const std::string& version) {
  return App(name, version);
}

ParseResult App::ParseArgs(const std::vector<std::string>& args) {
  ParseResult result;
  result.error = Param.Parse(args, *this);
  // The switches are read before anything is printed, so "--version --nocolor" gets an uncoloured
  // banner.
  Color.nocolor = Param.Bool("--nocolor");
  debug = Param.Bool("--debug");
  // Help is checked first: with both "--help" and "--version" given, only the usage screen is
  // printed. The table's error is kept even on exit.
  if (Param.Bool("--help")) {
    Usage();
    result.next = ParseResult::Next::kExit;
  } else if (Param.Bool("--version")) {
    Banner();
    result.next = ParseResult::Next::kExit;
  }
  return result;
}

std::optional<Error> App::Parse(const std::vector<std::string>& args) {
  ParseResult result = ParseArgs(args);
  if (result.next == ParseResult::Next::kExit) {
    // Flushed so the usage screen or banner is written out before the process ends.
    out_->flush();
    std::exit(0);
  }
  return result.error;
}

void App::Usage() const {
  Param.Usage(*this);
}

std::string App::Version() const {
  return Sprintf("%s, %s", name, version);
}

void App::Banner() const {
  Info(Version());
}

void App::ToDebug(const std::string& text) const {
  if (debug) *out_ << "[debug] " << text << '\n';
}

void App::ToError(const std::string& text) const {
  *err_ << Color.Sredf("[error] ") << text << '\n';
  err_->flush();
}

std::optional<Error> App::ToFile(const std::string& filename, const std::string& text) const {
  if (auto err = toolbox::WriteOutputFile(filename, text)) return appv3::Error{*err};
  return std::nullopt;
}

std::string App::ReadAnswer() const {
  // The prompt text has no line end, so it is flushed to show before the read blocks.
  out_->flush();
  return ReadLine(in_fd_, 4096);
}

std::string ReadLine(int fd, size_t size) {
  std::string buf(size, '\0');
  size_t got = 0;
  int err = 0;
  while (got < size) {
    ssize_t n = read(fd, buf.data() + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    size_t start = got;
    got += static_cast<size_t>(n);
    auto nl = buf.find('\n', start);
    // The search starts at this read's first byte, since earlier bytes held no line end. The check
    // nl < got keeps the match inside bytes actually read.
    if (nl != std::string::npos && nl < got) {
      size_t end = nl;
      if (end > 0 && buf[end - 1] == '\r') --end;
      buf.resize(end);
      return buf;
    }
  }
  // When nothing was read, a failed read gives its error text, and an immediate end of input gives
  // "EOF".
  if (got == 0) return err != 0 ? toolbox::SysError("read", "/dev/stdin", err) : "EOF";
  buf.resize(got);
  // A full buffer keeps a final carriage return back: it may belong to the line end.
  if (got == size && buf.back() == '\r') buf.pop_back();
  return buf;
}

}  // namespace appv3
