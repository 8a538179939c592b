#!/usr/bin/env bash
# Builds the release flavour and runs every benchmark (bench/*/bench_*), one after the
# other so that they do not compete for the processor; then prints every ratio again,
# with its budget, in one list. Arguments are passed to each benchmark
# (e.g. --benchmark_min_time=0.1 for a quick look). CORVANE_BENCH_ONLY names the benchmarks
# to build and run (e.g. "bench_mainwin" for start-to-green at 1k, 10k and 100k customers,
# each printed with its budget); all of them by default.
set -euo pipefail
cd "$(dirname "$0")/.."
only=${CORVANE_BENCH_ONLY:-}
if [[ -n "$only" ]]; then
  # shellcheck disable=SC2086
  bash scripts/build.sh release --target corvane-server $only
else
  bash scripts/build.sh release
fi
log=$(mktemp)
one=$(mktemp)
trap 'rm -f "$log" "$one"' EXIT
found=0
for exe in build/bench/*/bench_*; do
  [[ -x "$exe" && -f "$exe" ]] || continue
  name=$(basename "$exe")
  if [[ -n "$only" && " $only " != *" $name "* ]]; then
    continue
  fi
  found=1
  echo "== $name"
  # A benchmark that fails still lets the others run; its ratios are then missing.
  status=0
  QT_QPA_PLATFORM=offscreen "$exe" --benchmark_color=false "$@" | tee "$one" || status=$?
  sed "s/^/$name: /" "$one" >>"$log"
  if [[ $status != 0 ]]; then
    echo "$name: FAILED (exit $status)" | tee -a "$log"
  fi
done
if [[ $found == 0 ]]; then
  echo "no benchmark built (CORVANE_BENCH off?)" >&2
  exit 1
fi
echo
echo "== ratios (each with its budget)"
grep -E ": (ratio |start to green|second client|dashboard figures|lost fragment|FAILED)" "$log" || echo "no ratio printed"
