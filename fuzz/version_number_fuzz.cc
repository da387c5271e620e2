// VERSION content reading, bumping and writing, and the menu answer's number reading.
// fuzz-links: versionlib
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dev/version/number.h"
#include "dev/version/version_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  versiontool::ParsedInt n = versiontool::ParseInt(text);
  if (!n.error) {
    // A number that was read writes back as text that reads as the same number.
    versiontool::ParsedInt again = versiontool::ParseInt(std::to_string(n.value));
    if (again.error || again.value != n.value) std::abort();
  }

  versiontool::ParsedVersion parsed = versiontool::ParseVersion(text);
  if (parsed.error) return 0;
  for (int64_t mode = -1; mode <= 6; ++mode) {
    versiontool::BumpResult bumped = versiontool::Bump(parsed.number, mode);
    if (bumped.error) continue;
    // What is written reads back as the same three numbers.
    versiontool::ParsedVersion back =
        versiontool::ParseVersion(versiontool::FormatVersion(bumped.number));
    if (back.error || !(back.number == bumped.number)) std::abort();
  }
  return 0;
}
