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
cmake -S . -B build -G Ninja -DVELLMARK_WERROR=ON -DVELLMARK_BUILD_TESTS=ON -DVELLMARK_BUILD_UI="${1:-ON}"
