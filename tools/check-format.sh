#!/usr/bin/env bash
# Checks the layout of the lines a change touches against .clang-format:
# the commits since BASE (default: the last commit's parent) and what is not
# committed yet. Older lines keep their layout until they are changed.
#
#   tools/check-format.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-HEAD~1}"
if ! command -v git-clang-format >/dev/null 2>&1 && ! command -v git-clang-format-14 >/dev/null 2>&1; then
  echo "check-format: git-clang-format is not installed (package clang-format); layout not checked" >&2
  exit 0
fi
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "check-format: no commit $base to compare with; layout not checked" >&2
  exit 0
fi
tool=git-clang-format
command -v "$tool" >/dev/null 2>&1 || tool=git-clang-format-14
out="$("$tool" --diff --extensions cpp,h "$base" -- src tests bench fuzz tools 2>&1 || true)"
case "$out" in
  ""|*"no modified files to format"*|*"clang-format did not modify any files"*) echo "check-format: the lines changed since $base are laid out as .clang-format says"; exit 0 ;;
esac
echo "$out"
echo "check-format: the lines above, changed since $base, are not laid out as .clang-format says; run: git clang-format $base" >&2
exit 1
