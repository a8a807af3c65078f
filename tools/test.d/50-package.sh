#!/usr/bin/env bash
# Builds the .deb from build/ (or the build folder given) into build-pkg/deb
# and checks it without installing it: its dependencies resolve, its programs
# start, its manual pages render, its desktop entry and AppStream metainfo
# validate, it holds the licence and the changelogs, and lintian reports no
# error. Needs build/ (or the folder given) as ./test builds it, dpkg-dev,
# man, desktop-file-utils, lintian and appstream: installs the groups core
# and package.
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
appstreamcli validate --no-net packaging/*.metainfo.xml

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

pages=(vellmark-scan)
[[ -e "$root/usr/bin/vellmark" ]] && pages+=(vellmark)
for page in "${pages[@]}"; do
  man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [[ -z "$man_warnings" ]] || { echo "50-package: the manual page $page.1 warns: $man_warnings" >&2; exit 1; }
done
# Every option of --help is in the manual page.
page="$(zcat "$root/usr/share/man/man1/vellmark-scan.1.gz")"
page="${page//\\-/-}"
for option in $("$root/usr/bin/vellmark-scan" --help | grep -o -- '^  --[a-z-]*'); do
  [[ "$page" == *"$option"* ]] || { echo "50-package: vellmark-scan.1 lacks $option" >&2; exit 1; }
done

# The licence, in Debian's machine-readable form, and the changelogs.
doc="$root/usr/share/doc/vellmark"
copyright="$(cat "$doc/copyright")"
[[ "$copyright" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"$'\n'* &&
   "$copyright" == *$'\n'"License: Expat"$'\n'* ]] ||
  { echo "50-package: no machine-readable copyright with the Expat (MIT) licence" >&2; exit 1; }
[[ "$(zcat "$doc/changelog.gz")" == "vellmark ($(dpkg-deb --field "$deb" Version)) "* && -f "$doc/CHANGELOG.md" ]] ||
  { echo "50-package: the Debian changelog or CHANGELOG.md is missing" >&2; exit 1; }

if [[ -e "$root/usr/bin/vellmark" ]]; then
  desktop-file-validate "$root/usr/share/applications/vellmark.desktop"
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
  [[ -f "$root/usr/share/icons/hicolor/scalable/apps/vellmark.svg" ]]
  dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6
fi

# lintian: errors fail the suite; its warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "Package checks passed."
