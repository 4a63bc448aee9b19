#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the project needs (scripts/packages/*.txt), or
# those of the lists named: scripts/install-deps.sh core tool.
# As root it installs what is missing, saying what first; otherwise it prints
# the one command.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(scripts/packages/*.txt)
if [ $# -gt 0 ]; then
  lists=()
  for name in "$@"; do lists+=("scripts/packages/$name.txt"); done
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
