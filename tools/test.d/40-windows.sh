#!/usr/bin/env bash
# Cross-builds vellmark-scan.exe and the Windows tests with MinGW-w64 in
# build-win/ and runs them under Wine: the Windows-only tests, the core's
# portable suites, and vellmark-scan.exe on examples/demo-mod, whose rows must
# equal the Linux build's (build/bin/vellmark-scan) but for the path form.
# Last, the .zip for Windows is made and its program started.
set -euo pipefail
cd "$(dirname "$0")/../.."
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
cmake --build "$out" -j2 --target vellmark-scan windows_tests core_tests_windows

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

python3 - "$e2e" "$mod" <<'EOF'
import glob, json, os, re, sys

e2e, mod = sys.argv[1], sys.argv[2]

def rel(path, root):
    """The path below the typed root, "/" between components, no doubles."""
    p, r = path.replace("\\", "/"), root.replace("\\", "/")
    if not p.startswith(r):
        raise SystemExit(f"row path {path!r} does not start with the root {root!r}")
    return re.sub("/+", "/", p[len(r):]).lstrip("/")

def message(line, root):
    """A message with the path below the root written as MOD/..."""
    r = root.replace("\\", "/")
    line = line.replace("\\", "/")
    at = line.find(r)
    return line if at < 0 else line[:at] + "MOD/" + re.sub("/+", "/", line[at + len(r):]).lstrip("/")

def rows(stem, root):
    out = []
    with open(stem + ".out", encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            row["filename"] = rel(row["filename"], root)
            if row.get("load_error"):
                row["load_error"] = message(row["load_error"], root)
            out.append(row)
    return out

def errors(stem, root):
    with open(stem + ".err", encoding="utf-8") as f:
        return [message(line, root) for line in f.read().splitlines()]

def status(stem):
    with open(stem + ".status") as f:
        return int(f.read())

failures = 0
cases = sorted(int(os.path.basename(p).split(".")[0]) for p in glob.glob(f"{e2e}/*.options"))
for n in cases:
    with open(f"{e2e}/{n}.options") as f:
        options = f.read().strip()
    linux = f"{e2e}/{n}.linux"
    want_rows, want_err, want_status = rows(linux, mod), errors(linux, mod), status(linux)
    if not want_rows:
        raise SystemExit(f"no rows on Linux for {options}")
    before = failures
    for root_file in sorted(glob.glob(f"{e2e}/{n}.win.*.root")):
        stem = root_file[: -len(".root")]
        with open(root_file, encoding="utf-8") as f:
            root = f.read().rstrip("\n")
        got_rows, got_err, got_status = rows(stem, root), errors(stem, root), status(stem)
        what = f"{options} with the mod root {root}"
        if got_rows != want_rows:
            failures += 1
            print(f"FAIL rows differ: {what}")
            for w, g in zip(want_rows + [None] * len(got_rows), got_rows + [None] * len(want_rows)):
                if w != g:
                    print(f"  linux:   {w}\n  windows: {g}")
        if got_err != want_err:
            failures += 1
            print(f"FAIL messages differ: {what}\n  linux:   {want_err}\n  windows: {got_err}")
        if got_status != want_status:
            failures += 1
            print(f"FAIL exit status {got_status}, Linux {want_status}: {what}")
    if failures == before:
        print(f"ok {len(want_rows)} rows, exit {want_status}: {options}")
if failures:
    raise SystemExit(f"{failures} differences between the Windows and the Linux rows")
EOF

echo "== The Windows package"
rm -rf "$out/package"
(cd "$out" && cpack -G ZIP -B "$out/package" >/dev/null)
python3 - "$out/package" <<'EOF'
import glob, sys, zipfile
zips = glob.glob(sys.argv[1] + "/vellmark-*-win64.zip")
if len(zips) != 1:
    raise SystemExit(f"expected one .zip, found {zips}")
with zipfile.ZipFile(zips[0]) as z:
    names = z.namelist()
    exe = [n for n in names if n.endswith("/vellmark-scan.exe")]
    if len(exe) != 1:
        raise SystemExit(f"no vellmark-scan.exe in {zips[0]}: {names}")
    z.extractall(sys.argv[1] + "/unpacked")
print(zips[0].rsplit("/", 1)[1], "holds", ", ".join(names))
EOF
win "$(echo "$out"/package/unpacked/*/vellmark-scan.exe)" --help | head -1
echo "Windows suite passed."
