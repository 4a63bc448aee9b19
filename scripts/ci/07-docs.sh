#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The API reference builds from the public headers without a warning
# (docs/Doxyfile fails on any), into build/docs/html.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh docs
rm -rf build/docs
doxygen docs/Doxyfile
test -s build/docs/html/index.html
echo "API reference: $(pwd)/build/docs/html/index.html"
