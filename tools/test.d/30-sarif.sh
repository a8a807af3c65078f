#!/usr/bin/env bash
# Validates vellmark-scan's SARIF with the SARIF Multitool's `validate`: the
# output for the demo mod and for the hostile mod (make-hostile-mod), each
# mesh kind, in full mode and Fast Mode, and a scan of every kind against a
# baseline (new, unchanged and absent results), one whose settings file
# sets checks' levels (error, note), and a generated mod of object templates
# with faults planted, unpacked and packed. Any error the multitool
# reports fails the run; its warnings are listed. The multitool, an npm
# package, is installed at a pinned version into build-sarif/npm (not
# globally).
# Needs build/ as ./test builds it, and npm: installs the group core, and
# Debian's nodejs and npm when no npm is there.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core
version=5.7.0
tool="$PWD/build-sarif/npm"
out="$PWD/build-sarif/out"

if ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
multitool="$tool/node_modules/.bin/sarif-multitool"
if ! "$multitool" --version 2>/dev/null | grep -q "^SARIF Multitool $version"; then
  echo "== Installing the SARIF Multitool $version into build-sarif/npm"
  rm -rf "$tool"
  mkdir -p "$tool"
  npm install --prefix "$tool" --no-audit --no-fund --loglevel=error \
    "@microsoft/sarif-multitool@$version" "@microsoft/sarif-multitool-linux@$version" >/dev/null
  # The package makes its program executable in an install script, which
  # npm may have held back.
  chmod u+x "$tool"/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
fi

if [[ ! -f build/CMakeCache.txt ]]; then
  echo "30-sarif: build/ is not built; ./test builds it first" >&2
  exit 1
fi
cmake --build build --target vellmark-scan make-hostile-mod make-template-mod >/dev/null

rm -rf "$out"
mkdir -p "$out"
build/bin/make-hostile-mod "$out/hostile-mod" >/dev/null

scans=0
for mod in examples/demo-mod "$out/hostile-mod"; do
  name=$(basename "$mod")
  for kind in staticmesh bundledmesh skinnedmesh; do
    for mode in full fast; do
      file="$out/$name-$kind-$mode.sarif"
      args=(--format sarif --quiet --type "$kind")
      if [[ $mode == fast ]]; then args+=(--fast); fi
      status=0
      build/bin/vellmark-scan "${args[@]}" "$mod" >"$file" 2>"$file.stderr" || status=$?
      if ((status > 1)); then
        cat "$file.stderr" >&2
        echo "30-sarif: vellmark-scan ${args[*]} $mod exited with $status" >&2
        exit 1
      fi
      scans=$((scans + 1))
    done
  done
done

# Against a baseline: results new, unchanged and absent, each with its
# fingerprint, on a copy of the demo mod with one mesh broken and one gone.
base="$out/baseline.sarif"
build/bin/vellmark-scan --format sarif --quiet --type all examples/demo-mod >"$base" || true
cp -r examples/demo-mod "$out/changed-mod"
printf 'xyz' >"$out/changed-mod/objects/props/wall.staticmesh"
rm "$out/changed-mod/objects/props/rock.staticmesh"
against="$out/changed-mod-against-baseline.sarif"
status=0
build/bin/vellmark-scan --format sarif --quiet --type all --baseline "$base" "$out/changed-mod" >"$against" \
  2>"$against.stderr" || status=$?
if ((status != 1)); then
  cat "$against.stderr" >&2
  echo "30-sarif: vellmark-scan --baseline exited with $status, not 1" >&2
  exit 1
fi
for state in new unchanged absent; do
  if ! grep -q "\"baselineState\":\"$state\"" "$against"; then
    echo "30-sarif: no result with baselineState $state in $against" >&2
    exit 1
  fi
done
scans=$((scans + 2))

# With a settings file that sets checks' levels: results and rules of
# "error", "note" and the default "warning".
levels="$out/levels.toml"
printf '[checks.nan]\nlevel = "error"\n[checks.polycount]\nlevel = "note"\n' >"$levels"
leveled="$out/demo-mod-levels.sarif"
build/bin/vellmark-scan --format sarif --quiet --type all --config "$levels" examples/demo-mod >"$leveled" || true
for level in error warning note; do
  if ! grep -q "\"level\":\"$level\"" "$leveled"; then
    echo "30-sarif: no result or rule of level $level in $leveled" >&2
    exit 1
  fi
done
scans=$((scans + 1))

# A generated mod of 300 objects with their templates, a fault of each kind
# planted in every 50, unpacked and packed as a mod ships (templates in one
# archive, meshes and textures in another, both mounted at Objects): each
# planted fault is reported once, at its line, and nothing else.
for packed in "" --packed; do
  tmod="$out/template-mod${packed}"
  build/bin/make-template-mod --objects 300 $packed "$tmod" >"$tmod.planted"
  tsarif="$out/template-mod${packed}.sarif"
  status=0
  build/bin/vellmark-scan --archives --templates --type all --format sarif --quiet "$tmod" >"$tsarif" \
    2>"$tsarif.stderr" || status=$?
  if ((status != 1)); then
    cat "$tsarif.stderr" >&2
    echo "30-sarif: vellmark-scan --templates on $tmod exited with $status, not 1" >&2
    exit 1
  fi
  python3 tools/check_planted_faults.py "$tsarif" "$tmod.planted" "template mod${packed:+ (packed)}"
  scans=$((scans + 1))
done

failed=0
for file in "$out"/*.sarif; do
  log="$file.validation"
  rm -f "$log"
  if ! "$multitool" validate "$file" --output "$log" >"$file.validate.txt" 2>&1 || [[ ! -f "$log" ]]; then
    cat "$file.validate.txt" >&2
    echo "30-sarif: the multitool could not validate $file" >&2
    exit 1
  fi
  if ! python3 tools/sarif_findings.py "$log" "$(basename "$file")"; then failed=1; fi
done
if ((failed)); then
  echo "30-sarif: the SARIF Multitool reported errors (its logs are in $out)" >&2
  exit 1
fi
echo "SARIF of $scans scans validated."
