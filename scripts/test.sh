#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test: the unit, widget and
# end-to-end tests (plain and under ASan + UBSan), then each fuzz target for a short time.
# The server's tests run against SQLite and against a PostgreSQL instance of their own,
# started here on loopback and stopped at the end, failures included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test

echo "== format"
bash scripts/check-format.sh

# The server's unit must stay hardened: an exposure of 2.0 or more fails (the threshold counts
# tenths).
echo "== systemd unit"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze security --offline=true --threshold=19 server/corvane-server.service | tail -n 1
else
  echo "systemd-analyze missing (Debian package systemd): unit not rated"
fi

pg_state=$(mktemp /tmp/corvane-pg-state.XXXXXX)
trap 'bash scripts/pg-test-instance.sh stop "$pg_state"' EXIT
echo "== PostgreSQL test instance"
CORVANE_TEST_PG_URL=$(bash scripts/pg-test-instance.sh start "$pg_state")
export CORVANE_TEST_PG_URL
echo "$CORVANE_TEST_PG_URL"

echo "== build (release)"
bash scripts/build.sh release
echo "== tests (release)"
ctest --test-dir build --output-on-failure -j 2

echo "== build (asan + ubsan)"
bash scripts/build.sh asan
echo "== tests (asan + ubsan)"
ctest --test-dir build-asan --output-on-failure -j 2
bash scripts/pg-test-instance.sh stop "$pg_state"

echo "== fuzz (short runs)"
bash scripts/build.sh fuzz
bash scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-20}"

echo "== all tests passed"
