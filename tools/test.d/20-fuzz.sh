#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for about a
# minute (FUZZ_SECONDS), one job, starting from its seeds, the corpus grown by
# earlier runs here and the kept findings in fuzz/regressions/. A crash, a
# sanitizer report, a leak, a timeout or running out of memory fails the run;
# the input is left in build-fuzz/findings/TARGET/ for fuzz/regressions/TARGET/.
# Needs clang with libFuzzer and llvm-symbolizer: installs the groups core
# and clang.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core clang
seconds="${FUZZ_SECONDS:-60}"

cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLMARK_FUZZ=ON \
  -DVELLMARK_BUILD_TESTS=OFF \
  -DVELLMARK_BUILD_UI=OFF \
  -DVELLMARK_WERROR=ON
cmake --build build-fuzz -j2 --target fuzz-loader fuzz-texture-path fuzz-zip-archive \
  fuzz-mount-lists fuzz-baseline make-fuzz-corpus

rm -rf build-fuzz/seeds
build-fuzz/bin/make-fuzz-corpus build-fuzz/seeds
if [[ -x /usr/bin/llvm-symbolizer-14 ]]; then export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14; fi

for target in loader texture_path zip_archive mount_lists baseline; do
  exe="build-fuzz/bin/fuzz-${target//_/-}"
  corpus="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  log="build-fuzz/$target.log"
  mkdir -p "$corpus" "$findings"
  dirs=("$corpus" "build-fuzz/seeds/$target")
  if [[ -d "fuzz/regressions/$target" ]]; then dirs+=("fuzz/regressions/$target"); fi
  echo "fuzzing $target for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 -max_len=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target failed; the input is in $findings/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))' "$log" || true
done
echo "Fuzzing found nothing."
