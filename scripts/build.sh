#!/usr/bin/env bash
# Configures and builds one flavour: build.sh [release|asan|fuzz] [cmake --build options]
#   release  g++, optimised: the program, the tests and the benchmarks (build/)
#   asan     clang, AddressSanitizer + UndefinedBehaviorSanitizer: the same tests, and the
#            libFuzzer targets from the same objects, compiled once with coverage for the
#            fuzzer beside the sanitizers (build-asan/); "fuzz" is the same build.
# ccache is used when it is installed (scripts/install-deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
jobs=$(nproc)
case "$flavour" in
  release)
    # Optimised as shipped, without debug information (a third of the compile time); the
    # sanitizer build carries line tables only, all that its stack traces need (a tenth less
    # compile time than full debug information).
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
    cmake --build build -j "$jobs" "$@" ;;
  asan|fuzz)
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only -O1" -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
      -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF >/dev/null
    cmake --build build-asan -j "$jobs" "$@" ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
