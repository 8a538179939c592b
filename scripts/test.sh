#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test: the unit, widget and
# end-to-end tests (plain and under ASan + UBSan), then each fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test

echo "== build (release)"
bash scripts/build.sh release
echo "== tests (release)"
ctest --test-dir build --output-on-failure -j 2

echo "== build (asan + ubsan)"
bash scripts/build.sh asan
echo "== tests (asan + ubsan)"
ctest --test-dir build-asan --output-on-failure -j 2

echo "== fuzz (short runs)"
bash scripts/build.sh fuzz
bash scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-20}"

echo "== all tests passed"
