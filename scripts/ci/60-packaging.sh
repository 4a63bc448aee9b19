#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installing and packaging: hosts of the core and of the line segmenter
# through find_package, add_subdirectory and pkg-config for the shared and
# the static library; the install tree and the Debian packages; hosts built
# and run against the extracted packages; lintian.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
consumer_tests='^(install_into_temporary_prefix|consumer_through_.*)$'

echo "--- consumers of the shared library"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -R "$consumer_tests"

echo "--- static library: core tests and consumers"
cmake -S . -B build/static -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDELO_WERROR=ON \
  -DVARDELO_STATIC_LIBRARY=ON -DVARDELO_BUILD_TOOLS=OFF >/dev/null
cmake --build build/static -j "$jobs"
ctest --test-dir build/static -j "$jobs" --output-on-failure

echo "--- install tree and Debian packages"
scripts/package.sh linux
for package in libvardelo1 libvardelo-dev libvardelo-line3 libvardelo-line-dev vardelo-tools; do
  ls dist/debs/"${package}"_*.deb >/dev/null
done
dev_depends=$(dpkg-deb -f dist/debs/libvardelo-dev_*.deb Depends)
[[ "$dev_depends" == *"libvardelo1 (= "* ]] || { echo "libvardelo-dev depends on: $dev_depends" >&2; exit 1; }
line_dev_depends=$(dpkg-deb -f dist/debs/libvardelo-line-dev_*.deb Depends)
[[ "$line_dev_depends" == *"libvardelo-line3 (= "* && "$line_dev_depends" == *"libvardelo-dev (= "* ]] ||
  { echo "libvardelo-line-dev depends on: $line_dev_depends" >&2; exit 1; }
# The line library carries the core inside: its runtime package needs no other of ours.
line_depends=$(dpkg-deb -f dist/debs/libvardelo-line3_*.deb Depends)
[[ "$line_depends" != *libvardelo* ]] || { echo "libvardelo-line3 depends on: $line_depends" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

echo "--- symbols files against the exports of the libraries"
# -c4: any symbol missing from the file, or listed but not exported, fails.
for package in libvardelo1 libvardelo-line3; do
  deb=$(ls dist/debs/"${package}"_*.deb)
  dpkg-deb -R "$deb" "$root/$package"
  dpkg-gensymbols -v"$(dpkg-deb -f "$deb" Version)" -p"$package" -P"$root/$package" \
    -I"$root/$package/DEBIAN/symbols" -c4 -O"$root/$package.symbols"
  rm -rf "$root/$package" "$root/$package.symbols"
  echo "$package: symbols file matches"
done

echo "--- hosts against the extracted packages"
for deb in dist/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
pc=$(find "$root/usr/lib" -name vardelo.pc)
libdir=$(dirname "$(dirname "$pc")")
libdir=${libdir#"$root/usr/"}
for mode in find_package pkg_config; do
  cmake -DMODE=$mode -DPREFIX="$root/usr" -DSYSROOT="$root" -DLIBDIR="$libdir" -DWORK_DIR="$root/work" \
    -DHOST_C="$PWD/tests/c_header_test.c" -DHOST_CXX="$PWD/tests/cxx_header_test.cpp" \
    -DLINE_HOST_C="$PWD/tests/line/line_c_header_test.c" -DLINE_HOST_CXX="$PWD/tests/line/line_cxx_header_test.cpp" \
    -DC_COMPILER=cc -DCXX_COMPILER=c++ -DGENERATOR=Ninja -DSTATIC=OFF \
    -P tests/packaging/consumer_check.cmake
  echo "$mode host built against the extracted packages and ran"
done
LD_LIBRARY_PATH="$root/usr/$libdir" "$root/usr/bin/vardelo" --version

echo "--- lintian"
if command -v lintian >/dev/null; then
  # Info-level tags are reported but do not fail the job.
  lintian --fail-on error,warning --display-info --pedantic dist/debs/*.deb
else
  echo "lintian is not installed; skipped"
fi
