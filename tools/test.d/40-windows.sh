#!/usr/bin/env bash
# Cross-builds vellmark-scan.exe, the window vellmark.exe and the Windows
# tests with MinGW-w64 in build-win/ and runs under Wine: the Windows-only
# tests, the core's portable suites, and vellmark-scan.exe on
# examples/demo-mod, whose rows must equal the Linux build's
# (build/bin/vellmark-scan) but for the path form.
# Last, the .zip for Windows is made and its command line started;
# 45-win32-window.sh tries the window on a display.
# Needs build/ as ./test builds it, MinGW-w64, Wine and GoogleTest's sources:
# installs the groups core and windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core windows
here="$PWD"
out="$here/build-win"
mkdir -p "$out"

linux_scan="$here/build/bin/vellmark-scan"
if [[ ! -x "$linux_scan" ]]; then
  echo "40-windows: $linux_scan is missing; ./test builds it first" >&2
  exit 1
fi

toolchain="$here/cmake/mingw-w64-x86_64.cmake"

# GoogleTest, from Debian's sources, built once per googletest version.
gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
gtest_prefix="$out/googletest-install"
if [[ "$(cat "$gtest_prefix/.version" 2>/dev/null)" != "$gtest_version" ]]; then
  echo "== GoogleTest $gtest_version for Windows"
  rm -rf "$out/googletest" "$gtest_prefix"
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$out/googletest" -j2 >/dev/null
  cmake --install "$out/googletest" >/dev/null
  echo "$gtest_version" >"$gtest_prefix/.version"
fi

# GCC 12 at -O3 gives false -Wrestrict warnings inside libstdc++'s string
# code, hence -O2. Tests are run below, not discovered while building, and
# installing needs only what is built.
echo "== Building for Windows"
cmake -S . -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVELLMARK_WERROR=ON -DVELLMARK_BUILD_UI=OFF \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$out" -j2 --target vellmark-scan vellmark windows_tests core_tests_windows

# Wine without a display, a terminal or questions: its own prefix, no Mono
# or Gecko installers, UTF-8 for the command lines it hands over.
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== Preparing the Wine prefix"
  timeout 300 wineboot -i </dev/null >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log" >&2; exit 1; }
  timeout 120 wineserver -w
fi
wineserver -p >/dev/null 2>&1 || true  # stays up between the runs below (or is already)
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

win() { timeout 600 wine "$@" </dev/null; }

echo "== Windows tests under Wine"
win "$out/bin/windows_tests.exe" --gtest_brief=1
win "$out/bin/core_tests_windows.exe" --gtest_brief=1

# The same scans on Linux and on Windows. The mod root is given as a drive
# path with "\", with "/" and a trailing one, and as the root of a drive of
# its own (M:).
echo "== vellmark-scan.exe against the Linux build on examples/demo-mod"
mod="$here/examples/demo-mod"
ln -sfn "$mod" "$WINEPREFIX/dosdevices/m:"
zmod="Z:${mod//\//\\}"
e2e="$out/e2e"
rm -rf "$e2e"
mkdir -p "$e2e"
n=0
while read -r -a options; do
  n=$((n + 1))
  status=0
  "$linux_scan" --format json "${options[@]}" "$mod" >"$e2e/$n.linux.out" 2>"$e2e/$n.linux.err" || status=$?
  echo "$status" >"$e2e/$n.linux.status"
  for root in "$zmod" "${zmod//\\//}/" 'M:\'; do
    form="$e2e/$n.win.$(echo -n "$root" | md5sum | cut -c1-8)"
    status=0
    win "$out/bin/vellmark-scan.exe" --format json "${options[@]}" "$root" >"$form.out" 2>"$form.err" || status=$?
    echo "$status" >"$form.status"
    printf '%s\n' "$root" >"$form.root"
  done
  printf '%s\n' "${options[*]}" >"$e2e/$n.options"
done <<'EOF'
--type StaticMesh
--type StaticMesh --fast
--type BundledMesh
--type SkinnedMesh
--type staticmesh --sub objects/props
EOF

python3 tools/compare_windows_rows.py "$e2e" "$mod"

# An archived copy of the demo's objects, mounted by a ClientArchives.con:
# the same rows on both builds, the paths below the archive aside.
echo "== vellmark-scan.exe --archives against the Linux build on the archived demo mod"
amod="$out/archived-mod"
rm -rf "$amod"
mkdir -p "$amod"
cp tests/fixtures/zip/demo_objects.zip "$amod/objects_client.zip"
printf 'rem the demo objects\nfileManager.mountArchive objects_client.zip Objects\n' >"$amod/ClientArchives.con"
while read -r -a options; do
  "$linux_scan" --archives --format json "${options[@]}" "$amod" >"$e2e/archived.linux" 2>/dev/null || true
  win "$out/bin/vellmark-scan.exe" --archives --format json "${options[@]}" "Z:${amod//\//\\}" \
    >"$e2e/archived.win" 2>/dev/null || true
  python3 tools/compare_archived_rows.py "$e2e/archived.linux" "$e2e/archived.win" "${options[*]}"
done <<'EOF'
--type StaticMesh
--type StaticMesh --fast
--type BundledMesh
--type SkinnedMesh
--type staticmesh --sub objects_client.zip/props
EOF

# The generated mod of object templates, packed as a mod ships: each
# planted fault once at its line, as on Linux.
echo "== vellmark-scan.exe --templates on a packed mod of object templates"
cmake --build build --target make-template-mod >/dev/null
tmod="$out/template-mod"
rm -rf "$tmod"
build/bin/make-template-mod --objects 300 --packed "$tmod" >"$tmod.planted"
status=0
win "$out/bin/vellmark-scan.exe" --archives --templates --type all --format sarif --quiet "Z:${tmod//\//\\}" \
  >"$e2e/templates.win.sarif" 2>"$e2e/templates.win.err" || status=$?
if ((status != 1)); then
  cat "$e2e/templates.win.err" >&2
  echo "40-windows: vellmark-scan.exe --templates exited with $status, not 1 (findings)" >&2
  exit 1
fi
python3 tools/check_planted_faults.py "$e2e/templates.win.sarif" "$tmod.planted" "template mod (packed, Windows)"

echo "== The Windows package"
rm -rf "$out/package"
(cd "$out" && cpack -G ZIP -B "$out/package" >/dev/null)
python3 tools/check_windows_zip.py "$out/package"
# Both programs need no DLL beyond Windows' own; the window is a GUI program
# with its resources.
for exe in "$out"/package/unpacked/*/*.exe; do
  dump="$(x86_64-w64-mingw32-objdump -p "$exe")"
  other="$(grep 'DLL Name:' <<<"$dump" | awk '{print toupper($3)}' |
    grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|COMCTL32.DLL|SHELL32.DLL|OLE32.DLL|MSVCRT.DLL|ADVAPI32.DLL|COMDLG32.DLL' || true)"
  if [[ -n "$other" ]]; then
    echo "$(basename "$exe") needs DLLs Windows does not have: $other" >&2
    exit 1
  fi
done
window_exe="$(echo "$out"/package/unpacked/*/vellmark.exe)"
grep -q 'Subsystem.*Windows GUI' <<<"$(x86_64-w64-mingw32-objdump -p "$window_exe")" ||
  { echo "vellmark.exe is not a GUI program" >&2; exit 1; }
x86_64-w64-mingw32-objdump -h "$window_exe" | grep -q '\.rsrc' ||
  { echo "vellmark.exe has no resources (icon, manifest, version)" >&2; exit 1; }
win "$(echo "$out"/package/unpacked/*/vellmark-scan.exe)" --help | head -1
echo "Windows suite passed."
