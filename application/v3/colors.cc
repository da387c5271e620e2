/*
 * Decides whether colour codes are added, checking the switch and both environment variables anew
 * on every framing.
 */
#include "application/v3/colors.h"

#include <cstdlib>

namespace appv3 {

bool colorterm() {
  const char* env = std::getenv("TERM");
  std::string_view term = env ? env : "";
  if (term.empty()) return true;
  if (term.find("xterm-color") != std::string_view::npos) return true;
  if (term.find("256color") != std::string_view::npos) return true;
  return false;
}

bool nocolorenv() {
  const char* env = std::getenv("NO_COLOR");
  return env != nullptr && *env != '\0';
}

std::string Color::Frame(std::string_view color, std::string_view format) const {
  // The colour codes hold no percent sign, so the later Sprintf call copies them unchanged around
  // the filled text.
  if (nocolor || nocolorenv() || !colorterm()) return std::string(format);
  std::string framed(color);
  framed += format;
  framed += kReset;
  return framed;
}

}  // namespace appv3
