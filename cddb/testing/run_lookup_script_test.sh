#!/usr/bin/env bash
# Runs a lookup script under Wine against cddb_test_server, itself run under Wine on a free
# loopback port, and checks what reached the server. cdplayer.ini of the Wine prefix is removed
# before and after, so that no other test finds the entry this one writes back.
#   run_lookup_script_test.sh --wine RUNNER --server CDDB_TEST_SERVER.EXE --entries FILE
#                             --requests N --expect-body TEXT... -- RUN_SCRIPT_TEST ARGS...
# The script gets the server's port as its last argument. Each --expect-body is a request body
# (without its CR LF) that must have reached the server; --requests is how many requests must
# have, in all.
set -uo pipefail

wine_runner=""
server=""
entries=""
want_requests=""
bodies=()
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine_runner="$2"; shift 2 ;;
    --server) server="$2"; shift 2 ;;
    --entries) entries="$2"; shift 2 ;;
    --requests) want_requests="$2"; shift 2 ;;
    --expect-body) bodies+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run_lookup_script_test: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] || { echo "run_lookup_script_test: no test command given" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
prefix="${RIPVANE_WINEPREFIX:-$root/build/win32/wineprefix}"
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
forget_cdplayer_ini() {
  [ -d "$prefix/drive_c/windows" ] &&
    find "$prefix/drive_c/windows" -maxdepth 1 -iname cdplayer.ini -delete
  return 0
}

work="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    if [ -f "$work/port" ]; then
      # Asked to quit, the server ends by itself; its lifetime bounds it otherwise.
      (exec 3<>"/dev/tcp/127.0.0.1/$(cat "$work/port")" && printf 'GET /quit HTTP/1.0\r\n\r\n' >&3 &&
        cat <&3 >/dev/null) 2>/dev/null
    fi
    for _ in $(seq 1 100); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
cleanup() {
  stop_server
  forget_cdplayer_ini
  rm -rf "$work"
}
trap cleanup EXIT

forget_cdplayer_ini
"$wine_runner" "$server" --entries "$(windows_path "$entries")" \
  --port-file "$(windows_path "$work/port")" --log "$(windows_path "$work/requests")" \
  --lifetime 240 >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "FAILED: cddb_test_server did not start"; cat "$work/server.out"; exit 1
fi
port="$(tr -d '\r\n' <"$work/port")"

"$@" "$port"
status=$?
stop_server
[ "$status" -eq 0 ] || exit "$status"

# The log holds each request followed by a line "-- end of request".
count="$(grep -c '^-- end of request$' "$work/requests" 2>/dev/null || echo 0)"
if [ -n "$want_requests" ] && [ "$count" -ne "$want_requests" ]; then
  echo "FAILED: $count requests reached the server, expected $want_requests"
  cat -A "$work/requests" 2>/dev/null | head -40
  exit 1
fi
for body in "${bodies[@]}"; do
  if ! grep -qxF -- "$body"$'\r' "$work/requests"; then
    echo "FAILED: no request with the body: $body"
    cat -A "$work/requests" 2>/dev/null | head -40
    exit 1
  fi
done
echo "passed: $count requests reached the server on port $port"
