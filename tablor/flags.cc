/*
 * Parses tablor's command line into Settings and builds its usage screen, both driven by the one
 * kFlags table. Each definition points at the Settings member it fills, a bool for boolean flags
 * or a string for text flags. ParseFlags writes through that member pointer, and Usage walks the
 * table in order. Parsing stops at the first bad argument and returns it as a kError result.
 */
#include "tablor/flags.h"

#include <array>
#include <optional>
#include <string_view>

#include "tablor/quote.h"

namespace tablor {

namespace {

enum class FlagKind { kBoolean, kText };

// For every entry in kFlags, only the member pointer matching `kind` is set; the other is null.
struct FlagDef {
  std::string_view name;
  FlagKind kind;
  std::string_view help;
  bool Settings::*boolean;
  std::string Settings::*text;
};

// In ascending byte order of the names, the order of the usage screen.
constexpr std::array<FlagDef, 5> kFlags = {{
    {"golang", FlagKind::kBoolean, "Output Golang code.", &Settings::outGolang, nullptr},
    {"i", FlagKind::kText, "Input file to parse.", nullptr, &Settings::inputFile},
    {"no-drop", FlagKind::kBoolean, "Do not generate DROP statements.", &Settings::noDrop, nullptr},
    {"sql", FlagKind::kBoolean, "Output SQL.", &Settings::outSQL, nullptr},
    {"t", FlagKind::kText, "Name of table to process. If blank all tables are processed.", nullptr,
     &Settings::tableName},
}};

const FlagDef* FindFlag(std::string_view name) {
  for (const FlagDef& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

// Only these twelve spellings count, so "yes", "on" or an empty value from "-sql=" is a parse
// error.
std::optional<bool> ParseBoolean(std::string_view value) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == no) return false;
  }
  return std::nullopt;
}

FlagResult Failure(std::string message) {
  FlagResult result;
  result.outcome = FlagOutcome::kError;
  result.error = std::move(message);
  return result;
}

}  // namespace

FlagResult ParseFlags(const std::vector<std::string>& args) {
  FlagResult result;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be a flag, so it ends the flags like any other operand.
    if (arg.size() < 2 || arg[0] != '-') break;  // not a flag: the flags end here
    size_t hyphens = 1;
    if (arg[1] == '-') {
      hyphens = 2;
      if (arg.size() == 2) break;  // "--" ends the flags and is dropped
    }
    std::string_view name = std::string_view(arg).substr(hyphens);
    // Rejects names such as "---sql" or "-=1" instead of looking them up.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Failure("bad flag syntax: " + arg);
    }
    ++i;
    std::optional<std::string_view> value;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const FlagDef* flag = FindFlag(name);
    if (flag == nullptr) {
      // Help is checked only after the lookup fails, and it discards any settings parsed before
      // it.
      if (name == "h" || name == "help") {
        FlagResult help;
        help.outcome = FlagOutcome::kHelp;
        return help;
      }
      return Failure("flag provided but not defined: -" + std::string(name));
    }
    // A boolean flag never takes the next argument: in "-sql false", outSQL is set and "false"
    // then ends the flags.
    if (flag->kind == FlagKind::kBoolean) {
      bool on = true;
      if (value) {
        std::optional<bool> parsed = ParseBoolean(*value);
        if (!parsed) {
          return Failure("invalid boolean value " + QuoteText(*value) + " for -" +
                         std::string(name) + ": parse error");
        }
        on = *parsed;
      }
      result.settings.*(flag->boolean) = on;
      continue;
    }
    if (!value) {
      if (i == args.size()) return Failure("flag needs an argument: -" + std::string(name));
      // For example, "-t -sql" sets tableName to "-sql".
      value = args[i++];  // the next argument, whatever it looks like
    }
    result.settings.*(flag->text) = std::string(*value);
  }
  return result;
}

std::string Usage(const std::string& program) {
  std::string out = "Usage of " + program + ":\n";
  for (const FlagDef& flag : kFlags) {
    std::string head = "  -" + std::string(flag.name);
    if (flag.kind == FlagKind::kText) head += " string";
    out += head;
    // A short head shares its line with the help text; longer ones put it on the next line.
    out += head.size() <= 4 ? "\t" : "\n    \t";
    out += flag.help;
    out += '\n';
  }
  return out;
}

}  // namespace tablor
