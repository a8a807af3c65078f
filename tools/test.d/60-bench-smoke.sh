#!/usr/bin/env bash
# A tiny run of ./benchmark on trees of a few dozen meshes, with the programs
# of build/: the tree generator, the floor, vellmark-scan in both modes, the
# window and the micro-benchmarks all still build and run, and each scan lists
# one row per mesh the floor reads. No time is checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
./benchmark --smoke --build-dir build
echo "Benchmark smoke run passed."
