#!/usr/bin/env bash
# Builds the Debian package: configures BUILD_DIR from SOURCE_DIR for the programs, man pages and
# completions only, with the compiler and linker flags that dpkg-buildflags gives (fortify, stack
# protector, relro, bind-now), builds it and has cpack write the .deb into OUT_DIR.
# The time stamps in the package are SOURCE_DATE_EPOCH, else the last commit's, else now's; with
# the folder paths kept out of the programs, the same commit gives the same bytes in any folder.
# Usage: build_package.sh SOURCE_DIR BUILD_DIR OUT_DIR   (JOBS: parallel build jobs)
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR OUT_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
mkdir -p "$2" "$3"
build=$(cd "$2" && pwd) out=$(cd "$3" && pwd)

# Every hardening feature; dpkg-buildflags' own path maps are left out (CMakeLists.txt maps both
# folders).
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
flags() { dpkg-buildflags --get "$1"; }
cmake -S "$src" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$build" -j "${JOBS:-$(nproc)}"

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB -B "$out")
