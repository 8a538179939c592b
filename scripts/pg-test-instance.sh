#!/usr/bin/env bash
# A throw-away PostgreSQL 15 for the tests: "start" makes a cluster in a temporary folder,
# listening on 127.0.0.1 only on the first free port of a range, and prints the database
# URL to hand to the tests (CORVANE_TEST_PG_URL); "stop" stops it and removes the folder.
# Run as root (CI), the server runs as an unprivileged user, since PostgreSQL refuses root.
#   scripts/pg-test-instance.sh start STATE_FILE   -> prints the URL, records what stop needs
#   scripts/pg-test-instance.sh stop STATE_FILE
# CORVANE_PG_PORTS="first last" chooses the range (default 55440 55449).
set -euo pipefail

pg_bin=${CORVANE_PG_BIN:-/usr/lib/postgresql/15/bin}
action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

case "$action" in
start)
  owner=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    owner=corvane-pgtest
    id -u "$owner" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  fi
  dir=$(mktemp -d /tmp/corvane-pg.XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
  as_owner "$pg_bin/initdb" -D "$dir/data" -U corvane -A trust --no-sync -E UTF8 --locale=C.UTF-8 \
    > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  read -r first last <<< "${CORVANE_PG_PORTS:-55440 55449}"
  port=""
  for p in $(seq "$first" "$last"); do
    # A port another program holds makes the start fail: try the next one.
    if as_owner "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
        -o "-c listen_addresses=127.0.0.1 -p $p -k $dir -c fsync=off -c full_page_writes=off -c max_connections=60" \
        > /dev/null 2>&1; then
      port=$p
      break
    fi
  done
  if [ -z "$port" ]; then
    echo "pg-test-instance: no free port in $first-$last" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    rm -rf "$dir"
    exit 1
  fi
  printf 'dir=%q\nowner=%q\n' "$dir" "$owner" > "$state"
  echo "postgresql://corvane@127.0.0.1:$port/postgres"
  ;;
stop)
  [ -f "$state" ] || exit 0
  # shellcheck disable=SC1090
  . "$state"
  as_owner "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null 2>&1 || true
  rm -rf "$dir" "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
  ;;
esac
