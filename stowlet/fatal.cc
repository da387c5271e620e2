/*
 * Prefixes an error with the local date and time of `when`.
 */
#include "stowlet/fatal.h"

namespace stowlet {

std::string FatalLine(const std::string& error, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(stamp, n) + error + "\n";
}

}  // namespace stowlet
