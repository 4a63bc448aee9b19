#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The whole ctest suite under ThreadSanitizer: the concurrency tests show any
# data race between segmentation calls. (ASan + UBSan run in 10-core.sh.)
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
