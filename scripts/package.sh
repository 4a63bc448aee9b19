#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything a release hands out, into dist/:
#   dist/install/        the install tree for prefix /usr
#   dist/debs/           libvardelo1, libvardelo-dev, libvardelo-line3, libvardelo-line-dev, vardelo-tools
#   dist/windows-x64/    vardelo.dll and vardelo_line.dll, import libraries, .def files, headers,
#                        CMake and .pc files
#   dist/windows-x86/    the same, 32-bit
# Usage: scripts/package.sh [linux] [windows]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
dist=$PWD/dist

parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(linux windows)

linux() {
  local build=build/package
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVARDELO_WERROR=ON -DVARDELO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  rm -rf "$dist/install" "$dist/debs" "$build/packages"
  cmake --install "$build" --prefix "$dist/install" --strip >/dev/null
  (cd "$build" && cpack >/dev/null)
  mkdir -p "$dist/debs"
  cp "$build"/packages/*.deb "$dist/debs/"
}

windows() {
  local preset arch
  for preset in mingw64 mingw32; do
    [ "$preset" = mingw64 ] && arch=x64 || arch=x86
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    rm -rf "$dist/windows-$arch"
    cmake --install "build/$preset" --prefix "$dist/windows-$arch" --strip >/dev/null
  done
}

for part in "${parts[@]}"; do
  case "$part" in
    linux) linux ;;
    windows) windows ;;
    *) echo "unknown part: $part (linux, windows)" >&2; exit 2 ;;
  esac
done
find "$dist" -maxdepth 3 \( -name '*.deb' -o -name '*.dll' -o -name install \) | sort
