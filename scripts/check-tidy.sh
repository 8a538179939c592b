#!/usr/bin/env bash
# Runs clang-tidy-14 with the checks of .clang-tidy on every C++ source of our own that a
# build compiled (its compile database; default build-asan, whose precompiled headers
# clang-tidy reads as they are), one file per core at a time. Fails on any finding.
#
# A file found clean is remembered under a key made of clang-tidy's version, .clang-tidy,
# the file's compile command and the paths and contents of every file its compilation read
# (the build's dependency list, whose relative paths are the build folder's): the next run,
# from this checkout or another clone of the same sources, checks again only what changed.
# A unit whose dependency list is missing, stale or names a file that cannot be read gets no
# key and is always checked. CORVANE_TIDY_CACHE names the folder ("" turns the cache off).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
root=$(pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no compile database in $build: build it first (scripts/build.sh asan)" >&2
  exit 2
fi
cache=${CORVANE_TIDY_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-tidy}
if [ -n "$cache" ]; then
  mkdir -p "$cache"
  # Keys of files not seen for a month are of no more use.
  find "$cache" -type f -mtime +30 -delete 2>/dev/null || true
fi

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

# Keys, all at once: ninja lists what each object's compilation read (paths relative to the
# build folder, where these commands run), each file read is hashed once, and a unit's key
# hashes the stamp, its command and the path and hash of every file it read. A unit whose
# list is missing or not VALID, or that read a file which cannot be read now, gets no key.
mkdir -p "$work/keys"
if [ -n "$cache" ]; then
  cut -f2 "$work/units" | grep -v '^$' > "$work/objects" || true
  if [ -s "$work/objects" ]; then
    (cd "$build" && xargs -d '\n' ninja -t deps < "$work/objects") > "$work/deps" 2>/dev/null || true
    # "object<TAB>path" for each file read; "object<TAB>" alone for a list that cannot be used.
    awk '
      /^[^ ].*: #deps / { obj = $1; sub(/:$/, "", obj); ok = ($NF == "(VALID)"); if (!ok) print obj "\t"; next }
      /^ +[^ ]/ { if (ok) { p = $0; sub(/^ +/, "", p); print obj "\t" p } }
    ' "$work/deps" > "$work/reads"
    cut -f2 "$work/reads" | grep -v '^$' | sort -u > "$work/files"
    (cd "$build" && xargs -d '\n' sha256sum -- < "$work/files") > "$work/hashes" 2>/dev/null || true
    awk -v keys="$work/keys" -v stamp="$stamp" -v root="$root" '
      function norm(t) { gsub(root, ".", t); return t }
      FILENAME == ARGV[1] { h = $1; p = $0; sub(/^[0-9a-f]+  /, "", p); hash[p] = h; next }
      FILENAME == ARGV[2] { split($0, f, "\t"); if (f[2] == "") bad[f[1]] = 1
                            else if (!(f[2] in hash)) bad[f[1]] = 1
                            else reads[f[1]] = reads[f[1]] norm(f[2]) " " hash[f[2]] "\n"
                            next }
      { split($0, u, "\t"); obj = u[2]
        if (obj == "" || (obj in bad) || !(obj in reads)) next
        out = keys "/" FNR
        printf "%s\n%s\n%s", stamp, norm(u[3]), reads[obj] > out
        close(out) }
    ' "$work/hashes" "$work/reads" "$work/units"
  fi
fi

cached=0
: > "$work/todo"
n=0
while IFS=$'\t' read -r file obj cmd; do
  n=$((n + 1))
  key=""
  if [ -f "$work/keys/$n" ]; then
    key=$(sha256sum < "$work/keys/$n" | cut -d' ' -f1)
  fi
  if [ -n "$key" ] && [ -e "$cache/$key" ]; then
    touch "$cache/$key"
    cached=$((cached + 1))
  else
    printf '%s\t%s\t%s\n' "$n" "$file" "${key:--}" >> "$work/todo"
  fi
done < "$work/units"

export build cache work
# A file counts as clean only when clang-tidy ran to its end, said so with status 0, and
# wrote no finding; a crash or an unreadable compile command is a failure, never a key.
check_one() {
  local n=$1 file=$2 key=${3#-} status=0
  clang-tidy-14 -p "$build" --quiet "$file" > "$work/log.$n" 2>&1 || status=$?
  if grep -qE '(warning|error): ' "$work/log.$n"; then
    return 0
  fi
  if [ "$status" -ne 0 ]; then
    { echo "error: clang-tidy stopped with status $status on $file"; cat "$work/log.$n"; } > "$work/log.$n.failed"
    mv "$work/log.$n.failed" "$work/log.$n"
    return 0
  fi
  if [ -n "$cache" ] && [ -n "$key" ]; then
    touch "$cache/$key"
  fi
}
export -f check_one
if [ -s "$work/todo" ]; then
  tr '\t' '\n' < "$work/todo" | xargs -d '\n' -P "$(nproc)" -n 3 bash -c 'check_one "$@"' _
fi

if cat "$work"/log.* 2>/dev/null | grep -qE '(warning|error): |^error: '; then
  cat "$work"/log.* | grep -E -A3 '(warning|error): ' | head -200
  echo "clang-tidy: $(cat "$work"/log.* | grep -cE '(warning|error): ') findings" >&2
  exit 1
fi
echo "clang-tidy: $total files, $cached of them unchanged since a clean check, no finding"
