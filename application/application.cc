/*
 * Builds the first-generation application object; every printed piece passes through Emit, which
 * writes it in one call and flushes at once.
 */
#include "application/application.h"

#include <utility>

namespace appv1 {

App::App(std::string name, std::string version, std::string build, std::vector<std::string> usage,
         bool debug, std::ostream& out)
    : name_(std::move(name)),
      version_(std::move(version)),
      build_(std::move(build)),
      usage_(std::move(usage)),
      debug_(debug),
      out_(&out) {}

void App::Emit(const std::string& text) const {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->flush();
}

void App::Usage() const {
  for (size_t i = 0; i < usage_.size(); ++i) {
    // The mark goes out before Out's text, so it shares one output line with the first usage line.
    if (i == 0) Emit("[usage] ");
    Out(usage_[i]);
  }
}

App New(std::string name, std::string version, std::string build, std::vector<std::string> usage,
        bool debug) {
  // The constructor's default stream applies here, so this object prints to standard output.
  return App(std::move(name), std::move(version), std::move(build), std::move(usage), debug);
}

}  // namespace appv1
