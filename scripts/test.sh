#!/usr/bin/env bash
# Installs what is missing, builds both flavours and runs every test: the unit, widget and
# end-to-end tests (plain, then under ASan + UBSan), clang-tidy on our own sources, then each
# fuzz target for a short time. The fuzz targets come from the sanitizer build's objects.
# The server's tests run against SQLite and against a PostgreSQL instance of their own,
# started here on loopback and stopped at the end, failures included.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
stage_start=$SECONDS
stage() {
  echo "== $1"
}
done_stage() {
  echo "-- $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
# A CPU-bound stage that does not depend on the tests running meanwhile goes in the
# background at the lowest priority: it takes only what the tests leave idle (they mostly
# wait on sockets and timers), so the tests run as fast as alone. Its output is shown when
# it is collected.
bg_pid=""
bg_name=""
bg_log=$(mktemp /tmp/corvane-stage.XXXXXX)
in_background() {
  bg_name=$1
  shift
  echo "== $bg_name (beside the next stage, at the lowest priority)"
  # A process group of its own, so that a failure elsewhere stops all of it.
  set -m
  (
    from=$SECONDS
    nice -n 19 "$@"
    echo "-- $bg_name: $((SECONDS - from)) s"
  ) > "$bg_log" 2>&1 &
  bg_pid=$!
  set +m
}
collect_background() {
  local status=0
  wait "$bg_pid" || status=$?
  bg_pid=""
  cat "$bg_log"
  if [ "$status" -ne 0 ]; then
    echo "$bg_name failed" >&2
    exit "$status"
  fi
  stage_start=$SECONDS
}

stage "install"
bash scripts/install-deps.sh --test
done_stage "install"

stage "format"
bash scripts/check-format.sh
done_stage "format"

# The server's unit must stay hardened: an exposure of 2.0 or more fails (the threshold counts
# tenths).
echo "== systemd unit"
if command -v systemd-analyze >/dev/null; then
  rating=$(systemd-analyze security --offline=true --threshold=19 server/corvane-server.service) ||
    { echo "$rating"; echo "the server's unit is rated 2.0 or more" >&2; exit 1; }
  grep 'Overall exposure' <<< "$rating"
else
  echo "systemd-analyze missing (Debian package systemd): unit not rated"
fi

pg_state=$(mktemp /tmp/corvane-pg-state.XXXXXX)
stop_all() {
  if [ -n "$bg_pid" ]; then
    kill -- "-$bg_pid" 2>/dev/null || true
    wait "$bg_pid" 2>/dev/null || true
  fi
  bash scripts/pg-test-instance.sh stop "$pg_state"
  rm -f "$bg_log"
}
trap stop_all EXIT
stage "PostgreSQL test instance"
CORVANE_TEST_PG_URL=$(bash scripts/pg-test-instance.sh start "$pg_state")
export CORVANE_TEST_PG_URL
echo "$CORVANE_TEST_PG_URL"
done_stage "PostgreSQL test instance"

stage "build (release)"
bash scripts/build.sh release
done_stage "build (release)"
in_background "build (asan + ubsan, with the fuzz targets)" bash scripts/build.sh asan
stage "tests (release)"
ctest --test-dir build --output-on-failure -j 3
done_stage "tests (release)"
collect_background

in_background "clang-tidy" bash scripts/check-tidy.sh build-asan
stage "tests (asan + ubsan)"
ctest --test-dir build-asan --output-on-failure -j 2
done_stage "tests (asan + ubsan)"
bash scripts/pg-test-instance.sh stop "$pg_state"
collect_background

stage "fuzz (short runs)"
bash scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-20}"
done_stage "fuzz"

echo "== all tests passed in $((SECONDS - start)) s"
