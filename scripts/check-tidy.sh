#!/usr/bin/env bash
# Runs clang-tidy-14 with the checks of .clang-tidy on every C++ source of our own that a
# build compiled (its compile database; default build-asan, whose precompiled headers
# clang-tidy reads as they are), one file per core at a time. Fails on any finding.
#
# A file found clean is remembered under a key made of clang-tidy's version, .clang-tidy, the
# file's compile command and the contents of every file its last compilation read (the
# build's dependency list): the next run, from this checkout or another clone of the same
# sources, checks again only what changed. CORVANE_TIDY_CACHE names the folder ("" turns
# the cache off).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
root=$(pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no compile database in $build: build it first (scripts/build.sh asan)" >&2
  exit 2
fi
cache=${CORVANE_TIDY_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-tidy}
[ -n "$cache" ] && mkdir -p "$cache"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "file<TAB>object<TAB>command" for our own sources only: not moc's output, nor anything
# else under a build folder. CMake writes one key per line.
awk -v root="$root/" '
  /^ *"command": / { cmd = $0; sub(/^ *"command": "/, "", cmd); sub(/",?$/, "", cmd) }
  /^ *"file": / {
    file = $0; sub(/^ *"file": "/, "", file); sub(/",?$/, "", file)
    if (index(file, root) != 1 || index(file, root "build") == 1) next
    obj = ""
    if (match(cmd, / -o [^ ]+/)) obj = substr(cmd, RSTART + 4, RLENGTH - 4)
    if (!(file in seen)) { seen[file] = 1; print file "\t" obj "\t" cmd }
  }' "$build/compile_commands.json" | sort > "$work/units"
total=$(wc -l < "$work/units")
if [ "$total" -eq 0 ]; then
  echo "no source of ours in $build/compile_commands.json" >&2
  exit 2
fi

stamp=$({ clang-tidy-14 --version; cat .clang-tidy; } | sha256sum | cut -d' ' -f1)
# The key of one unit, or nothing when the build has no dependency list for it.
key_of() {
  local obj=$1 cmd=$2
  local -a deps
  mapfile -t deps < <(ninja -C "$build" -t deps "$obj" 2>/dev/null | tail -n +2 | sed 's/^ *//' | grep -v '^$')
  [ ${#deps[@]} -gt 0 ] || return 0
  { echo "$stamp"; echo "${cmd//$root/.}"; printf '%s\n' "${deps[@]//$root/.}"; cat "${deps[@]}"; } |
    sha256sum | cut -d' ' -f1
}

cached=0
: > "$work/todo"
n=0
while IFS=$'\t' read -r file obj cmd; do
  n=$((n + 1))
  key=""
  if [ -n "$cache" ] && [ -n "$obj" ]; then
    key=$(key_of "$obj" "$cmd" || true)
  fi
  if [ -n "$key" ] && [ -e "$cache/$key" ]; then
    cached=$((cached + 1))
  else
    printf '%s\t%s\t%s\n' "$n" "$file" "$key" >> "$work/todo"
  fi
done < "$work/units"

# One file per call: its log tells its outcome, and a clean file's key is kept.
export build cache work
check_one() {
  local n=$1 file=$2 key=${3:-}
  clang-tidy-14 -p "$build" --quiet "$file" > "$work/log.$n" 2>&1 || true
  if ! grep -qE '(warning|error): ' "$work/log.$n" && [ -n "$cache" ] && [ -n "$key" ]; then
    touch "$cache/$key"
  fi
}
export -f check_one
if [ -s "$work/todo" ]; then
  tr '\t' '\n' < "$work/todo" | sed 's/^$/-/' |
    xargs -d '\n' -P "$(nproc)" -n 3 bash -c 'check_one "$1" "$2" "${3#-}"' _
fi

if cat "$work"/log.* 2>/dev/null | grep -qE '(warning|error): '; then
  cat "$work"/log.* | grep -E -A3 '(warning|error): ' | head -200
  echo "clang-tidy: $(cat "$work"/log.* | grep -cE '(warning|error): ') findings" >&2
  exit 1
fi
echo "clang-tidy: $total files, $cached of them unchanged since a clean check, no finding"
