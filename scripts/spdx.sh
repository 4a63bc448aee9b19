#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source file the project wrote names its licence in an SPDX line near
# its top. Data files (ink, fixtures, corpora, pictures) and files whose
# format has no comments are left alone.
#   scripts/spdx.sh            check: list the files without the line, fail if any
#   scripts/spdx.sh --write    add the line where it is missing (after a #! line)
set -euo pipefail
cd "$(dirname "$0")/.."

readonly tag="SPDX-License-Identifier: Apache-2.0"
mode=check
case "${1:-}" in
  "") ;;
  --write) mode=write ;;
  *) echo "usage: scripts/spdx.sh [--write]" >&2; exit 2 ;;
esac

# The comment line of a file, or nothing for files that take none.
comment_for() {
  case "$1" in
    *.c | *.h | *.hpp | *.css) echo "/* $tag */" ;;
    *.cpp | *.js | *.mjs | *.ts) echo "// $tag" ;;
    *.py | *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.pc.in | *.map.in) echo "# $tag" ;;
    *.html) echo "<!-- $tag -->" ;;
  esac
}

missing=0
while IFS= read -r file; do
  line=$(comment_for "$file")
  [ -n "$line" ] || continue
  # Within the first five lines, so a shebang or a doctype may come first.
  if head -n 5 "$file" | grep -qF "$tag"; then continue; fi
  if [ "$mode" = check ]; then
    echo "$file: no '$tag' line" >&2
    missing=$((missing + 1))
    continue
  fi
  first=$(head -n 1 "$file")
  tmp=$(mktemp)
  case "$first" in
    '#!'* | '<!doctype'* | '<!DOCTYPE'*) { echo "$first"; echo "$line"; tail -n +2 "$file"; } >"$tmp" ;;
    *) { echo "$line"; cat "$file"; } >"$tmp" ;;
  esac
  # Keep the file's mode (scripts stay executable).
  cat "$tmp" >"$file"
  rm -f "$tmp"
  echo "added: $file"
done < <(git ls-files | grep -v -E '^(examples/hanzi/|fuzz/corpus/|tests/fixtures/|web/test/fixtures/|docs/)')

if [ "$mode" = check ]; then
  if [ "$missing" -gt 0 ]; then
    echo "$missing files lack the licence line; scripts/spdx.sh --write adds it" >&2
    exit 1
  fi
  echo "every source names its licence"
fi
