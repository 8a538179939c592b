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

# Most of clang-tidy's time on one file goes to walking the headers it includes (Qt,
# GoogleTest, the standard library), the same for every file of a target. So the files left
# to check that share compile options are first checked together, as the includes of one
# unit, without the precompiled header: the headers are walked once. A batch found clean
# makes each of its files clean. A batch that does not compile as one unit (two files define
# the same name: each test file keeps its names in a namespace named after it against that)
# or reports anything is split in two and each half checked again, down to the
# single file, which is checked alone with its own compile command: every finding shown comes
# from a file checked alone, exactly as a build compiles it.
hf=$(sed -n "s/^HeaderFilterRegex: '\(.*\)'$/\1/p" .clang-tidy)
hf=${hf%\\.h\$}'\.(h|cpp)$'
export build cache work root hf
check_one() {
  local n=$1 file key status=0
  IFS=$'\t' read -r file key < "$work/unit.$n"
  key=${key#-}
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
# A compile command without what differs between targets of the same options: the
# precompiled header, and moc's folder.
without_target_parts() {
  sed -E -e 's/-Xclang -include(-pch)? -Xclang [^ ]+ //g' -e 's/-I[^ ]+_autogen\/include//'
}
# check_batch N...: the units numbered N... (their lines in $work/units).
check_batch() {
  if [ "$#" -eq 1 ]; then
    check_one "$1"
    return 0
  fi
  local n dir="$work/batch.$1" cmd file key status=0 autogen=""
  mkdir -p "$dir"
  : > "$dir/batch.cpp"
  for n in "$@"; do
    IFS=$'\t' read -r file key < "$work/unit.$n"
    echo "#include \"$file\" // NOLINT" >> "$dir/batch.cpp"
    autogen+=" $(grep -oE -- '-I[^ ]+_autogen/include' "$work/cmd.$n" | tr '\n' ' ')"
  done
  IFS=$'\t' read -r file key < "$work/unit.$1"
  cmd=$(without_target_parts < "$work/cmd.$1" | sed -E "s| -o [^ ]+| -o $dir/batch.o|")
  cmd=${cmd/"$file"/"$dir/batch.cpp"}
  printf '[{"directory": "%s", "command": "%s %s", "file": "%s"}]\n' \
    "$root/$build" "$cmd" "$autogen" "$dir/batch.cpp" > "$dir/compile_commands.json"
  clang-tidy-14 --config-file="$root/.clang-tidy" --header-filter="$hf" -p "$dir" --quiet \
    "$dir/batch.cpp" > "$dir/log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && ! grep -qE '(warning|error): ' "$dir/log"; then
    for n in "$@"; do
      IFS=$'\t' read -r file key < "$work/unit.$n"
      key=${key#-}
      if [ -n "$cache" ] && [ -n "$key" ]; then
        touch "$cache/$key"
      fi
    done
    return 0
  fi
  local half=$((($# + 1) / 2))
  check_batch "${@:1:half}"
  check_batch "${@:half+1}"
}
export -f check_one check_batch without_target_parts
if [ -s "$work/todo" ]; then
  # Units grouped by their compile command without what differs between targets of the same
  # options (the file, the object, the precompiled header, moc's folder), the largest
  # batches first. A group is one batch: its headers are walked once,
  # and the batches of the other groups keep the other cores busy meanwhile. Past 64 files it
  # is split in even parts, so that a batch's memory and the cost of a finding stay bounded.
  while IFS=$'\t' read -r n file key; do
    printf '%s\t%s\n' "$file" "$key" > "$work/unit.$n"
    sed -n "${n}p" "$work/units" | cut -f3 > "$work/cmd.$n"
    # Each fuzz target defines the same entry point: they are checked one by one.
    case "$file" in */fuzz/*) printf '%s\t%s\n' "$file" "$n"; continue ;; esac
    group=$(without_target_parts < "$work/cmd.$n" | sed -E -e 's/ -o [^ ]+//' -e "s| $file||" | sha256sum | cut -c1-16)
    printf '%s\t%s\n' "$group" "$n"
  done < "$work/todo" | sort -k1,1 -k2,2n | awk -F'\t' '
    { if (!($1 in size)) order[++groups] = $1; size[$1]++; member[$1, size[$1]] = $2 }
    END {
      for (g = 1; g <= groups; g++) {
        n = size[order[g]]; per = int((n + 63) / 64); per = int((n + per - 1) / per)
        for (i = 1; i <= n; i += per) {
          line = ""; count = 0
          for (j = i; j < i + per && j <= n; j++) { line = line (line == "" ? "" : " ") member[order[g], j]; count++ }
          print count "\t" line
        }
      }
    }' | sort -rn | cut -f2 > "$work/batches"
  xargs -d '\n' -P "$(nproc)" -n 1 bash -c 'check_batch $1' _ < "$work/batches"
fi

# grep reads the logs itself: "cat | grep -q" stops reading at the first finding, and cat,
# cut off while still writing, failed the pipeline, which read as no finding at all.
if grep -qsE '(warning|error): |^error: ' "$work"/log.*; then
  grep -hE -A3 '(warning|error): ' "$work"/log.* | head -200 || true
  echo "clang-tidy: $(cat "$work"/log.* | grep -cE '(warning|error): ') findings" >&2
  exit 1
fi
echo "clang-tidy: $total files, $cached of them unchanged since a clean check, no finding"
