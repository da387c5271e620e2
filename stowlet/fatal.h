// The fatal log line that ends a failed run.
#pragma once

#include <ctime>
#include <string>

namespace stowlet {

// "YYYY/MM/DD HH:MM:SS <error>\n" with `when` in local time.
std::string FatalLine(const std::string& error, std::time_t when);

}  // namespace stowlet
