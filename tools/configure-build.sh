#!/usr/bin/env bash
# Configures build/ the one way ./run and ./test share, so that what one has
# built the other reuses instead of building it again with other flags.
#
#   tools/configure-build.sh [ON|OFF]   with or without the window (default ON)
#
# The tests are configured always (they build only when asked for), and
# warnings are errors in both, as the project is developed.
set -euo pipefail
cd "$(dirname "$0")/.."
ui="${1:-ON}"
# A build/ configured so already is left as it is: the build itself runs
# CMake again where a CMakeLists.txt changed, and a configure that changes
# nothing only repeats its messages.
cache=build/CMakeCache.txt
if [[ -f $cache ]] && grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
   grep -qx 'VELLMARK_WERROR:BOOL=ON' "$cache" && grep -qx 'VELLMARK_BUILD_TESTS:BOOL=ON' "$cache" &&
   grep -qx "VELLMARK_BUILD_UI:BOOL=$ui" "$cache"; then
  exit 0
fi
cmake -S . -B build -G Ninja -DVELLMARK_WERROR=ON -DVELLMARK_BUILD_TESTS=ON -DVELLMARK_BUILD_UI="$ui"
