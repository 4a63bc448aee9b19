#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the shared libraries (libvardelo and libvardelo_line), copies them
# with the Python package into a clean staged tree (build/PRESET/python-package:
# nothing left in python/ slips in), installs it offline into a virtual
# environment and runs its tests there.
# Usage: scripts/python-install.sh [--preset NAME] [--venv DIR] [--no-test] [pytest args...]
#   --preset NAME  CMake preset that builds the libraries (default: release)
#   --venv DIR     the virtual environment (default: build/python-venv)
#   --no-test      install only
# The environment sees Debian's site packages (pytest, NumPy, matplotlib). The
# package builds its wheel itself, so PYTHON may name any Python 3.8+ with pip
# and venv, with or without setuptools and wheel.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=release
venv=build/python-venv
run_tests=1
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset=$2; shift 2 ;;
    --venv) venv=$2; shift 2 ;;
    --no-test) run_tests=0; shift ;;
    *) break ;;
  esac
done
python=${PYTHON:-/usr/bin/python3}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vardelo vardelo_line
stage=build/$preset/python-package
rm -rf "$stage"
mkdir -p "$stage/vardelo"
cp python/pyproject.toml python/README.md LICENSE NOTICE "$stage/"
cp -r python/_build "$stage/"
cp python/vardelo/*.py python/vardelo/py.typed "$stage/vardelo/"
# The files themselves, not the symlink chains, under the sonames the loader asks for.
cp -fL "build/$preset/libvardelo.so.1" "$stage/vardelo/libvardelo.so.1"
cp -fL "build/$preset/src/line/libvardelo_line.so.2" "$stage/vardelo/libvardelo_line.so.2"

[ -x "$venv/bin/python" ] || "$python" -m venv --system-site-packages "$venv"
# No index and no build isolation: the package's own backend builds the
# wheel, nothing is downloaded.
"$venv/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-deps --force-reinstall "./$stage"
echo "installed: $("$venv/bin/python" -c 'import vardelo; print(vardelo.__file__, vardelo.library_path(), vardelo.line_library_path())')"

if [ $run_tests -eq 1 ]; then
  # Some tests compare the binding's answers with the command-line tool's.
  cmake --build --preset "$preset" --target vardelo_cli
  # From the repository root, so the installed copy is imported, not python/vardelo.
  VARDELO_TOOL="$PWD/build/$preset/tools/vardelo" VARDELO_PACKAGE_TREE="$PWD/$stage" \
    "$venv/bin/python" -m pytest -q python/tests "$@"
fi
