// The version tool's parameters and the choice of the bump mode.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "application/v3/param.h"

namespace versiontool {

// From parameter name to mode number; "--default" (0) is the fallback and never a parameter.
extern const std::unordered_map<std::string, int64_t> modes;

// Registers init, major, minor, maint and dvlp, in that order.
void RegisterParams(appv3::Param& param);

// The mode of the first mode parameter switched on, checked in the order dvlp, init, major,
// minor, maint; 0 when none is.
int64_t getMode(const appv3::Param& param);

}  // namespace versiontool
