#!/usr/bin/env bash
# Runs the README's CI recipe as written (tools/ci_recipe.py): the baseline's
# round trip prints what the README shows, and the job's steps, with
# vellmark-scan built from the sources and (as root) installed from the .deb
# that 50-package.sh made, exit 0 on a clean scan, 1 with the new broken
# mesh named in the log, and 0 once it is mended.
# Needs build/ as ./test builds it: installs the group core.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core
if [[ ! -x build/bin/vellmark-scan ]]; then
  echo "55-ci-recipe: build/bin/vellmark-scan is missing; ./test builds it first" >&2
  exit 1
fi
work="$PWD/build-ci-recipe"
rm -rf "$work"
mkdir -p "$work"
deb=()
debs=(build-pkg/deb/vellmark_*.deb)
[[ -f "${debs[0]}" ]] && deb=(--deb "${debs[0]}")
python3 tools/ci_recipe.py README.md . build/bin/vellmark-scan "$work" "${deb[@]}"
echo "CI recipe passed."
