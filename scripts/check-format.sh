#!/usr/bin/env bash
# Fails when a C++ file of the tree does not match .clang-format (clang-format-14 from Debian).
# With --fix, formats the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
if ! clang-format-14 --dry-run --Werror "${files[@]}" 2> /tmp/corvane-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/corvane-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  rm -f /tmp/corvane-format.$$
  echo "Run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/corvane-format.$$
echo "format: ${#files[@]} files match .clang-format"
