#!/usr/bin/env bash
# Builds the shared library, copies it into the Python package, installs the
# package offline into a virtual environment and runs its tests there.
# Usage: scripts/python-install.sh [--preset NAME] [--venv DIR] [--no-test] [pytest args...]
#   --preset NAME  CMake preset that builds the library (default: release)
#   --venv DIR     the virtual environment (default: build/python-venv)
#   --no-test      install only
# The environment sees Debian's site packages (pytest, NumPy, matplotlib).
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
cmake --build --preset "$preset" --target vardelo
# The file itself, not the symlink chain, under the soname the loader asks for.
cp -fL "build/$preset/libvardelo.so.1" python/vardelo/libvardelo.so.1

[ -x "$venv/bin/python" ] || "$python" -m venv --system-site-packages "$venv"
# No index and no build isolation: setuptools comes from the system, nothing is
# downloaded. A fresh build folder, so no file removed from the package lingers.
rm -rf python/build
"$venv/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-deps --force-reinstall ./python
echo "installed: $("$venv/bin/python" -c 'import vardelo; print(vardelo.__file__, vardelo.library_path())')"

if [ $run_tests -eq 1 ]; then
  # Some tests compare the binding's answers with the command-line tool's.
  cmake --build --preset "$preset" --target vardelo_cli
  # From the repository root, so the installed copy is imported, not python/vardelo.
  VARDELO_TOOL="$PWD/build/$preset/tools/vardelo" "$venv/bin/python" -m pytest -q python/tests "$@"
fi
