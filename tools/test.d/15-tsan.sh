#!/usr/bin/env bash
# Builds the engine's and the window layer's tests under ThreadSanitizer in
# build-tsan/ and runs them: the scan's worker threads, the texture lookup
# they share and the delivery of events in order. Not the Qt window's tests.
# Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ -f build-tsan/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-tsan/CMakeCache.txt; then
  rm -rf build-tsan
fi
mkdir -p build-tsan

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"

sanitize="-fsanitize=thread"
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DVELLMARK_WERROR=ON \
  -DVELLMARK_BUILD_UI=OFF \
  -DVELLMARK_FUZZ=OFF > build-tsan/configure.log || { cat build-tsan/configure.log >&2; exit 1; }
tests=(core_tests robustness_tests cli_tests)
cmake --build build-tsan -j2 --target "${tests[@]}"

for t in "${tests[@]}"; do
  echo "== $t"
  build-tsan/bin/"$t" --gtest_brief=1
done
echo "ThreadSanitizer run clean."
