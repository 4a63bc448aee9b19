#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The whole ctest suite, warnings as errors, then again under ASan + UBSan
# with leak detection.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
for preset in ci asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
