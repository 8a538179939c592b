#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference server on loopback with its demo
# database, then runs the client; the server stops when the client closes. Both run in a
# working folder (run/) that holds Data/ (settings, reference tables, the server's
# database) and receives trace.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
# Only the two programs: the tests and benchmarks are built by the test command.
bash scripts/build.sh release --target corvane corvane-server

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: Corvane is a desktop program and needs one." >&2
  echo "On a machine without a screen, run it under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/run.sh" >&2
  exit 1
fi

top=$(pwd)
server_bin="$top/build/server/corvane-server"
run_dir=${CORVANE_RUN_DIR:-run}
# What the server makes (its database, the log) is readable by its user only.
umask 077
mkdir -p "$run_dir/Data"
# Reference tables and settings are refreshed; the server's database is kept between runs.
install -m 644 Data/*.db Data/Parametres.ini "$run_dir/Data/"
cd "$run_dir"

# The server refuses root, as PostgreSQL does: run as root, this script starts it as an
# unprivileged user of its own (created when missing), which owns the run folder and the
# server's files in it.
server_cmd=("$server_bin")
if [ "$(id -u)" -eq 0 ]; then
  server_user=${CORVANE_SERVER_USER:-corvane}
  id -u "$server_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$server_user"
  touch server.log
  chown "$server_user:" . Data server.log
  for f in Data/corvane-server.sqlite Data/corvane-server.sqlite-wal Data/corvane-server.sqlite-shm server.log.1; do
    [ -e "$f" ] && chown "$server_user:" "$f"
  done
  if ! setpriv --reuid="$server_user" --regid="$server_user" --init-groups -- test -x "$server_bin" ||
     ! setpriv --reuid="$server_user" --regid="$server_user" --init-groups -- test -w Data; then
    echo "The user $server_user cannot reach $server_bin or $(pwd)/Data: the folders above them" >&2
    echo "must be open to other users (chmod o+x), or put the repository elsewhere (e.g. /opt or /srv)." >&2
    exit 1
  fi
  server_cmd=(setpriv --reuid="$server_user" --regid="$server_user" --init-groups -- "$server_bin")
fi

# The server takes its address and ports from the same settings file as the client. Its log
# (stamped lines) goes to server.log, kept from run to run and rotated by size (the one
# before is server.log.1); its ready line on standard output goes to server.ready.
rm -f server.ready
"${server_cmd[@]}" --config Data/Parametres.ini --db Data/corvane-server.sqlite --log-file server.log \
  > server.ready 2>> server.log &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 300); do
  grep -q "ready" server.ready 2>/dev/null && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The reference server did not start (see $run_dir/server.log):" >&2
    tail -n 20 server.log >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "ready" server.ready || { echo "The reference server is not ready after 30 s" >&2; exit 1; }
head -n 1 server.ready

"$top/build/app/corvane"
