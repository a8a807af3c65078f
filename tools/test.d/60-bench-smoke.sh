#!/usr/bin/env bash
# A tiny run of ./benchmark on trees of a few dozen meshes, with the programs
# of build/: the tree generator, the floor, vellmark-scan in both modes, the
# window and the micro-benchmarks all still build and run, and each scan lists
# one row per mesh the floor reads. No time is checked.
# Needs build/ as ./test builds it (configured after the bench group was
# there, for the micro-benchmarks), hyperfine and GNU time: installs the
# groups core and bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh core bench
./benchmark --smoke --build-dir build
echo "Benchmark smoke run passed."
