#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Windows: both DLLs cross-built with mingw-w64, then the test suites (core
# tests, the DLL's export and import tables, hosts linking the import
# library and loading the DLL at run time) under wine, 64-bit and 32-bit.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

scripts/install-deps.sh windows
# wine32 comes from the i386 architecture, which install-deps.sh leaves alone.
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "wine32:i386 is missing; as root: dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386" >&2
    exit 1
  fi
  echo "70-windows: the 32-bit tests need wine32:i386: adding the i386 architecture to dpkg (if missing) and installing it"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends wine32:i386
fi

scripts/package.sh windows

# Each suite gets a fresh wine prefix with its server started first and
# stopped after, so that no wine process outlives the job.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
prefixes=()
stop_wine() {
  for p in "${prefixes[@]}"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; rm -rf "$p"; done
}
trap stop_wine EXIT
for preset in mingw64 mingw32; do
  WINEPREFIX=$(mktemp -d)
  export WINEPREFIX
  prefixes+=("$WINEPREFIX")
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
  # A test that fails under wine is run once more: one of the core tests
  # failed once in many runs under a loaded wine and never again, alone or
  # with the whole suite, natively or under valgrind. Its output is kept, so
  # a failure that repeats can be read.
  ctest --preset "$preset" -j "$jobs" --output-on-failure --repeat until-pass:2
  wineserver -k
done
