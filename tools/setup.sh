#!/usr/bin/env bash
# Installs the Debian packages of the groups named, when any is missing.
#
#   tools/setup.sh [GROUP...]          install what the groups need (no group: every group)
#   tools/setup.sh --check [GROUP...]  install nothing; exit 0 when all is there, else 1
#
# A group is a list in tools/packages.d/GROUP.txt, one package per line
# ('#' comments): core (build and test the core and the command line),
# ui (the Qt window), clang (sanitizers and fuzzing), windows (MinGW-w64
# and Wine, Xvfb and xdotool for the Win32 window), package (the .deb and
# its checks), bench (./benchmark), browser (chromium, for the HTML report).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

check=0
if [[ "${1:-}" == --check ]]; then check=1; shift; fi

lists=()
if (($#)); then
  for group in "$@"; do
    list="$here/packages.d/$group.txt"
    if [[ ! -f "$list" ]]; then
      known=("$here"/packages.d/*.txt)
      known=("${known[@]##*/}")
      echo "setup.sh: unknown package group '$group' (groups: ${known[*]%.txt})" >&2
      exit 2
    fi
    lists+=("$list")
  done
else
  lists=("$here"/packages.d/*.txt)
fi

missing=()
for list in "${lists[@]}"; do
  while read -r pkg _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    [[ " ${missing[*]} " == *" $pkg "* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$list"
done

if ((check)); then
  ((${#missing[@]} == 0))
  exit
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # Directly in a root shell (containers often have no sudo), else through sudo.
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "setup.sh: installing needs root: run this as root, or install sudo (missing: ${missing[*]})" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
