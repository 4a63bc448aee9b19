#!/usr/bin/env bash
# Builds and runs every test of the project: each job in scripts/ci/ in order.
# Usage: scripts/test.sh [job-name-substring...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

failed=()
for job in scripts/ci/*.sh; do
  name=$(basename "$job" .sh)
  if [ $# -gt 0 ]; then
    selected=0
    for want in "$@"; do [[ "$name" == *"$want"* ]] && selected=1; done
    [ $selected -eq 1 ] || continue
  fi
  echo "=== $name"
  start=$SECONDS
  if bash "$job"; then
    echo "=== $name passed in $((SECONDS - start)) s"
  else
    echo "=== $name FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed jobs: ${failed[*]}"
  exit 1
fi
echo "all jobs passed"
