#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Python binding: the library built with warnings as errors, the package
# installed offline into a fresh virtual environment, and its tests run there.
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/ci-python-venv
scripts/python-install.sh --preset ci --venv build/ci-python-venv
# The type hints hold.
/usr/bin/python3 -m mypy --strict --cache-dir build/mypy-cache python/vardelo python/_build
