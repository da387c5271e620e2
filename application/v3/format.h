// Turning values of any kind into text: the default text form, printf-style formatting and
// double-quoted escaping.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace appv3 {

// An error value: a failure described by its message text.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

// One value ready for formatting: its default text form and what kind of value it was.
struct FormatArg {
  enum class Kind { kText, kInteger, kOther };
  Kind kind;
  std::string text;
};

// Shortest decimal text that reads back as `value`.
std::string FormatFloat(double value);

template <typename T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

// The default text form of a value: a text unchanged, an integer in plain decimal, a boolean as
// "true"/"false", an error as its message text.
template <typename T>
FormatArg ToArg(const T& value) {
  if constexpr (TextLike<T>) {
    return {FormatArg::Kind::kText, std::string(std::string_view(value))};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {FormatArg::Kind::kOther, value ? "true" : "false"};
  } else if constexpr (std::is_same_v<T, char>) {
    return {FormatArg::Kind::kText, std::string(1, value)};
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return {FormatArg::Kind::kInteger, std::to_string(value)};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {FormatArg::Kind::kOther, FormatFloat(static_cast<double>(value))};
  } else if constexpr (std::is_same_v<T, Error>) {
    return {FormatArg::Kind::kOther, value.message};
  } else {
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

// `text` in double quotes; quotes, backslashes, control characters and invalid UTF-8 bytes are
// escaped with a backslash ("\n", "\t", "\x01", "\u0085" and so on).
std::string Quote(std::string_view text);

// Fills `format` printf style: "%s" and "%v" insert a value's text form, "%d" an integer in
// decimal, "%q" a text quoted as by Quote, "%%" a percent sign. A verb without a value gives
// "%!v(MISSING)"; values left over are listed at the end as "%!(EXTRA v1, v2)".
std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Ts>
std::string Sprintf(std::string_view format, const Ts&... values) {
  return FormatArgs(format, {ToArg(values)...});
}

// Values joined by single blanks, as a message line shows them (without the line end).
template <typename... Ts>
std::string JoinSpaced(const Ts&... values) {
  std::string out;
  [[maybe_unused]] bool first = true;
  ((out += (first ? "" : " "), out += ToArg(values).text, first = false), ...);
  return out;
}

// Values run together; a blank goes between two neighbours only when neither is a text.
template <typename... Ts>
std::string JoinPrompt(const Ts&... values) {
  std::string out;
  bool prev_text = true;
  [[maybe_unused]] bool first = true;
  [[maybe_unused]] auto add = [&](FormatArg arg) {
    bool is_text = arg.kind == FormatArg::Kind::kText;
    if (!first && !is_text && !prev_text) out += ' ';
    out += arg.text;
    prev_text = is_text;
    first = false;
  };
  (add(ToArg(values)), ...);
  return out;
}

}  // namespace appv3
