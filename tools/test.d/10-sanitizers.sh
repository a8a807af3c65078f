#!/usr/bin/env bash
# Builds the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs them through ctest. Any report fails the run.
# Needs clang with its sanitizer runtimes, GoogleTest and Qt (the window's
# tests): installs the groups core, ui and clang.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core ui clang

# clang without optimisation builds these tests about four times faster than
# g++ at -O1, which outweighs the slower run. A folder configured for
# another compiler is started afresh.
if [[ -f build-asan/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
mkdir -p build-asan

# A report aborts the test process, which ctest counts as a failure. Leaks
# are reported for our code; fontconfig (under Qt in the window's tests)
# keeps caches it never frees.
printf 'leak:libfontconfig.so\n' > build-asan/lsan-suppressions.txt
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/build-asan/lsan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

sanitize="-fsanitize=address,undefined,float-divide-by-zero -fno-sanitize-recover=all"
cmake -S . -B build-asan -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O0 -g -fno-omit-frame-pointer $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DVELLMARK_WERROR=ON \
  -DVELLMARK_FUZZ=OFF
cmake --build build-asan -j2

ctest --test-dir build-asan --output-on-failure -j2
echo "Sanitizer run clean."
