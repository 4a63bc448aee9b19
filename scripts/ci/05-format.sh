#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The C and C++ sources follow the committed .clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' | grep -v -E '^(web|python)/')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted"
