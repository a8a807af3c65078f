#!/usr/bin/env bash
# Builds the .deb from build/ (or the build folder given) into build-pkg/deb
# and checks it without installing it: its dependencies resolve, its programs
# start, its manual page renders and its desktop entry validates.
# Needs build/ (or the folder given) as ./test builds it, dpkg-dev, man and
# desktop-file-utils: installs the groups core and package.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core package
here="$PWD"
from="${1:-build}"
if [[ ! -f "$from/CMakeCache.txt" ]]; then
  echo "50-package: $from is not built; ./test builds it first" >&2
  exit 1
fi
out="$here/build-pkg/deb"
rm -rf "$out"
mkdir -p "$out"

desktop-file-validate packaging/vellmark.desktop

(cd "$from" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/vellmark_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "50-package: expected one .deb in $out" >&2; exit 1; }
deb="${debs[0]}"
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends

# The dependencies resolve against this machine's package lists.
apt-get install --simulate -qq "$deb" >/dev/null

root="$out/root"
dpkg-deb -x "$deb" "$root"
(cd / && "$root/usr/bin/vellmark-scan" --help | head -1)
"$root/usr/bin/vellmark-scan" --format json examples/demo-mod >/dev/null 2>&1 || [[ $? -eq 1 ]]  # 1: the demo has issues

man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vellmark-scan.1.gz" 2>&1 >/dev/null)"
[[ -z "$man_warnings" ]] || { echo "50-package: the manual page warns: $man_warnings" >&2; exit 1; }

if [[ -e "$root/usr/bin/vellmark" ]]; then
  desktop-file-validate "$root/usr/share/applications/vellmark.desktop"
  [[ -f "$root/usr/share/icons/hicolor/scalable/apps/vellmark.svg" ]]
  dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6
fi
echo "Package checks passed."
