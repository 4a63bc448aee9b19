#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs Debian packages of the lists in scripts/packages/:
#   scripts/install-deps.sh              what the build and its tests need (the lists of DEFAULT)
#   scripts/install-deps.sh core tool    the lists named
#   scripts/install-deps.sh --all        every list, as CI runs every job (wine, mingw-w64, chromium)
# As root it installs what is missing, saying what first; otherwise it prints
# the one command.
set -euo pipefail
cd "$(dirname "$0")/.."

# The libraries, the tools, the line segmenter, packaging and the Python binding;
# not the Windows, WebAssembly and browser, documentation or benchmark jobs.
readonly DEFAULT=(core tool line packaging python)
lists=()
if [ $# -eq 0 ]; then
  for name in "${DEFAULT[@]}"; do lists+=("scripts/packages/$name.txt"); done
elif [ "$1" = --all ]; then
  lists=(scripts/packages/*.txt)
else
  for name in "$@"; do
    [ -f "scripts/packages/$name.txt" ] || { echo "install-deps: no list scripts/packages/$name.txt" >&2; exit 2; }
    lists+=("scripts/packages/$name.txt")
  done
fi
mapfile -t wanted < <(grep -hv '^\s*#' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "install-deps: installing ${#missing[@]} Debian package(s): ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q '^wine'; then
    echo "install-deps: wine is among them, for running the Windows tests (scripts/ci/70-windows.sh)"
  fi
  # A fresh machine has empty package lists.
  if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then apt-get update -qq; fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"; }
else
  echo "missing packages; run: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
