#!/usr/bin/env bash
# Runs clang-tidy-14 with the checks of .clang-tidy on every C++ source of our own that a
# build compiled (its compile database; default build-asan, whose precompiled headers
# clang-tidy reads as they are), two files at a time per core. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
root=$(pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no compile database in $build: build it first (scripts/build.sh asan)" >&2
  exit 2
fi
# Our own sources only: not moc's output, nor anything else under a build folder.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
  grep "^$root/" | grep -v "^$root/build" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "no source of ours in $build/compile_commands.json" >&2
  exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 2 clang-tidy-14 -p "$build" --quiet > "$log" 2>&1 || true
if grep -qE '(warning|error): ' "$log"; then
  grep -E -A3 '(warning|error): ' "$log" | head -200
  echo "clang-tidy: $(grep -cE '(warning|error): ' "$log") findings" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no finding"
