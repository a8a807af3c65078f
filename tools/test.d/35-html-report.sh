#!/usr/bin/env bash
# The HTML report (vellmark-scan --format html) in a real browser: Debian's
# chromium, headless, opens the reports of the demo mod (with and without
# --archives), of its objects packed in a zip archive that a
# ClientArchives.con mounts, of a copy with a mesh named with markup and
# quotes, and of a generated mod of 50,000 meshes
# (tools/html_report_browser.py). Each
# must load with nothing on the console (no script error, no refusal of the
# content security policy); sorting and the problems-only filter must give
# the rows a JSON run of the same scan says, through the DOM the browser
# dumps; the file named with markup must show as text. Screenshots land in
# build-report/shots/. Needs build/ as ./test builds it: installs the groups
# core and browser.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core browser
if [[ ! -f build/CMakeCache.txt ]]; then
  echo "35-html-report: build/ is not built; ./test builds it first" >&2
  exit 1
fi
cmake --build build --target vellmark-scan >/dev/null
out="$PWD/build-report"
mkdir -p "$out"
python3 tools/html_report_browser.py build/bin/vellmark-scan chromium examples/demo-mod "$out"
echo "HTML reports checked in headless chromium; screenshots in $out/shots."
