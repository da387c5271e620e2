// The colour switch for console messages and the test whether the terminal shows colours.
#pragma once

#include <string>
#include <string_view>

#include "application/v3/format.h"

namespace appv3 {

inline constexpr std::string_view kGreen = "\033[92m";
inline constexpr std::string_view kRed = "\033[91m";
inline constexpr std::string_view kReset = "\033[0m";

// True when the terminal named by TERM (read afresh on each call) is taken to show colours:
// TERM unset or empty, or containing "xterm-color" or "256color".
bool colorterm();

// True when NO_COLOR (read afresh on each call) holds a non-empty text: the user asks for no
// colour in any program, as --nocolor does for one run.
bool nocolorenv();

// Wraps formatted texts in colour codes unless colouring is switched off (nocolor or
// NO_COLOR) or the terminal cannot show them.
class Color {
 public:
  bool nocolor = false;

  // `format` filled with `values`, framed by `color` and the reset code when colours are on.
  template <typename... Ts>
  std::string scolorf(std::string_view color, std::string_view format, const Ts&... values) const {
    return Sprintf(Frame(color, format), values...);
  }
  template <typename... Ts>
  std::string Sgreenf(std::string_view format, const Ts&... values) const {
    return scolorf(kGreen, format, values...);
  }
  template <typename... Ts>
  std::string Sredf(std::string_view format, const Ts&... values) const {
    return scolorf(kRed, format, values...);
  }

 private:
  std::string Frame(std::string_view color, std::string_view format) const;
};

}  // namespace appv3
