// The version tool's run: parameters, mode choice, menu, and the update of the VERSION file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/v3/application.h"

namespace versiontool {

inline constexpr std::string_view appname = "io.zorvik.dev.version";
inline constexpr std::string_view version = "1.0.0";
inline constexpr std::string_view filename = "VERSION";

// Runs the tool on `app` (made with appname and version) with the process arguments `args`
// and the version file `path`; returns the exit status. Everything is printed through `app`.
int Run(appv3::App& app, const std::vector<std::string>& args,
        const std::string& path = std::string(filename));

}  // namespace versiontool
