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
trap 'bash scripts/pg-test-instance.sh stop "$pg_state"' EXIT
stage "PostgreSQL test instance"
CORVANE_TEST_PG_URL=$(bash scripts/pg-test-instance.sh start "$pg_state")
export CORVANE_TEST_PG_URL
echo "$CORVANE_TEST_PG_URL"
done_stage "PostgreSQL test instance"

stage "build (release)"
bash scripts/build.sh release
done_stage "build (release)"
stage "tests (release)"
ctest --test-dir build --output-on-failure -j 2
done_stage "tests (release)"

stage "build (asan + ubsan, with the fuzz targets)"
bash scripts/build.sh asan
done_stage "build (asan + ubsan)"
stage "tests (asan + ubsan)"
ctest --test-dir build-asan --output-on-failure -j 2
done_stage "tests (asan + ubsan)"
bash scripts/pg-test-instance.sh stop "$pg_state"

stage "clang-tidy"
bash scripts/check-tidy.sh build-asan
done_stage "clang-tidy"

stage "fuzz (short runs)"
bash scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-20}"
done_stage "fuzz"

echo "== all tests passed in $((SECONDS - start)) s"
