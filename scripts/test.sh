#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test of the project: each job in scripts/ci/ in order,
# one line per job; each job's full output is kept in build/test-logs/.
# Usage: scripts/test.sh [job-name-substring...]
set -euo pipefail
cd "$(dirname "$0")/.."
# Every job's packages at once, so that no job waits on another's install.
scripts/install-deps.sh --all

logs=build/test-logs
mkdir -p "$logs"
failed=()
for job in scripts/ci/*.sh; do
  name=$(basename "$job" .sh)
  if [ $# -gt 0 ]; then
    selected=0
    for want in "$@"; do [[ "$name" == *"$want"* ]] && selected=1; done
    [ $selected -eq 1 ] || continue
  fi
  log=$logs/$name.log
  if [ "$name" = 70-windows ] && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    echo "note: 70-windows first adds the i386 architecture to dpkg and installs wine32:i386 (32-bit wine)"
  fi
  printf '%-16s ' "$name"
  start=$SECONDS
  if bash "$job" >"$log" 2>&1 </dev/null; then
    # The job's last line is its summary.
    echo "passed in $((SECONDS - start)) s: $(tail -n 1 "$log" | cut -c 1-100)"
  else
    echo "FAILED after $((SECONDS - start)) s; full log: $log"
    tail -n 25 "$log" | sed 's/^/    | /'
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed jobs: ${failed[*]} (logs in $logs/)"
  exit 1
fi
echo "all jobs passed (logs in $logs/)"
