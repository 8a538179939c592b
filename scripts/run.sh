#!/usr/bin/env bash
# Installs what is missing, builds, then runs the client in a working folder that holds
# its Data/ (settings and reference tables) and receives trace.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
bash scripts/build.sh release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: Corvane is a desktop program and needs one." >&2
  echo "On a machine without a screen, run it under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/run.sh" >&2
  exit 1
fi

run_dir=${CORVANE_RUN_DIR:-run}
mkdir -p "$run_dir"
cp -rn Data "$run_dir/" 2>/dev/null || true
cd "$run_dir"
exec ../build/app/corvane
