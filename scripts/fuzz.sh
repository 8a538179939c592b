#!/usr/bin/env bash
# Runs every fuzz target of build-asan for the given number of seconds each, starting from
# its seed corpus (fuzz/corpus/NAME) and a scratch copy of it, one target per core at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shopt -s nullglob
targets=(build-asan/fuzz/fuzz_*)
# A build that made no target is a broken build, not a clean run.
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target in build-asan/fuzz: build them first (scripts/build.sh asan)" >&2
  exit 1
fi
# One target per core at a time; each writes its own log, shown whole when it fails.
run_one() {
  local t=$1 name work
  name=$(basename "$t")
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  if "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$work" \
    > "$work.log" 2>&1; then
    echo "-- $name for ${seconds}s: $(grep -E '^(Done|#[0-9]+ *DONE)' "$work.log" | tail -1)"
    rm -rf "$work" "$work.log"
  else
    tail -50 "$work.log"
    echo "fuzz target $name failed (corpus and log kept in $work)"
    return 1
  fi
}
ran=0
failed=0
running=0
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  ran=$((ran + 1))
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
if [ "$ran" -eq 0 ]; then
  echo "no runnable fuzz target in build-asan/fuzz" >&2
  exit 1
fi
if [ "$failed" -gt 0 ]; then
  echo "fuzz: $failed of $ran targets failed" >&2
  exit 1
fi
echo "fuzz: $ran targets ran for ${seconds}s each"
