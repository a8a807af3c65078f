#!/usr/bin/env bash
# The Win32 window, vellmark.exe, under Wine on a virtual X display (Xvfb):
# the window layer's tests on the real controls, then a user's session
# driven with xdotool (tools/win32_window_smoke.py): type the demo mod's
# path, Start, dismiss the failure box, copy the first row's path from its
# context menu, read it from the X clipboard, close the window. Screenshots
# land in build-win/win32-smoke/. Runs after 40-windows.sh, which configures
# build-win/ and makes the Wine prefix. Installs the groups core and windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core windows
here="$PWD"
out="$here/build-win"

if [[ ! -f "$out/build.ninja" ]]; then
  echo "45-win32-window: $out is not configured; tools/test.d/40-windows.sh does that first" >&2
  exit 1
fi
echo "== Building vellmark.exe and its tests"
cmake --build "$out" -j2 --target vellmark win32_window_tests

export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== Preparing the Wine prefix"
  (unset DISPLAY; timeout 300 wineboot -i </dev/null >"$out/wineboot.log" 2>&1) || { cat "$out/wineboot.log" >&2; exit 1; }
  timeout 120 wineserver -w
fi

# A display of its own: Xvfb picks a free number and writes it to a pipe.
smoke="$out/win32-smoke"
rm -rf "$smoke"
mkdir -p "$smoke"
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
exec {display_fd}> >(cat >"$smoke/display")
Xvfb -displayfd "$display_fd" -screen 0 1280x900x24 -nolisten tcp -noreset </dev/null >"$smoke/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
  [[ -s "$smoke/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$smoke/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$smoke/display" ]] || { echo "45-win32-window: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$smoke/display")"
unset WAYLAND_DISPLAY
echo "== Display $DISPLAY"

echo "== The window's tests under Wine"
timeout 600 wine "$out/bin/win32_window_tests.exe" --gtest_brief=1 </dev/null

# The copy from the .zip that 40-windows.sh made, when it is current: what
# users unpack.
exe="$out/bin/vellmark.exe"
packed="$(echo "$out"/package/unpacked/*/vellmark.exe)"
if [[ -f "$packed" && "$packed" -nt "$exe" ]]; then exe="$packed"; fi
echo "== $exe on Wine, driven by xdotool"
# Debian's Python, which has python3-xlib.
timeout 600 /usr/bin/python3 "$here/tools/win32_window_smoke.py" \
  "$exe" "$here/examples/demo-mod" "$smoke" </dev/null
echo "Win32 window suite passed."
