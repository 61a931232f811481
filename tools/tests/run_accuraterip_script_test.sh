#!/usr/bin/env bash
# A script rips every track of a disc image under Wine, whole and corrected for the read offset
# of the drive it is in, and looks the rip up on accuraterip_test_server, itself run under Wine
# on a free loopback port. The disc's database entry, the drive and the CRC32 each track must
# have are made here from the image (make_accuraterip_entry.py); the script must print every
# track's CRC32 and "accurately ripped" for every track.
#   run_accuraterip_script_test.sh --wine RUNNER --server ACCURATERIP_TEST_SERVER.EXE
#       --sheet SHEET.cue --offset SAMPLES -- RUN_SCRIPT_TEST [OPTIONS...] -- SCRIPT
# The run_script_test.sh command is completed here with the drive (--drives), the patterns its
# output must match, and the script's arguments: the folder for the files, the port, the offset.
set -uo pipefail

wine_runner=""
server=""
sheet=""
offset=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine_runner="$2"; shift 2 ;;
    --server) server="$2"; shift 2 ;;
    --sheet) sheet="$2"; shift 2 ;;
    --offset) offset="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "run_accuraterip_script_test: unknown option $1" >&2; exit 2 ;;
  esac
done
# The command up to its own "--", and the script after it.
runner=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do runner+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ $# -ge 1 ] && [ ${#runner[@]} -ge 1 ] || { echo "run_accuraterip_script_test: no test command" >&2; exit 2; }
script="$1"

windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
work="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    if [ -f "$work/port" ]; then
      (exec 3<>"/dev/tcp/127.0.0.1/$(tr -d '\r\n' <"$work/port")" &&
        printf 'GET /quit HTTP/1.0\r\n\r\n' >&3 && cat <&3 >/dev/null) 2>/dev/null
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
trap 'stop_server; rm -rf "$work"' EXIT

mkdir -p "$work/entries" "$work/files"
python3 "$(dirname "${BASH_SOURCE[0]}")/make_accuraterip_entry.py" "$sheet" "$offset" \
  "$work/entries" >"$work/crcs" || { echo "FAILED: no entry made from $sheet"; exit 1; }

"$wine_runner" "$server" --folder "$(windows_path "$work/entries")" \
  --port-file "$(windows_path "$work/port")" --lifetime 240 >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "FAILED: accuraterip_test_server did not start"; cat "$work/server.out"; exit 1
fi
port="$(tr -d '\r\n' <"$work/port")"

matches=()
while read -r track crc; do
  matches+=(--match "^track $track crc32 $crc " --match "^track $track: accurately ripped \\(confidence 12\\)$")
done <"$work/crcs"
"${runner[@]}" --drives "$work/entries/offset.drives" "${matches[@]}" -- "$script" \
  "$(windows_path "$work/files")" "$port" "$offset"
