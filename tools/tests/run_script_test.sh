#!/usr/bin/env bash
# Runs one script through scripthost.exe under Wine and checks how it ended.
#   run_script_test.sh --wine RUNNER [--host SCRIPTHOST.EXE] [--register DLL] [--drives FILE]
#                      [--exit N] [--stdout EXPECTED] [--match REGEX]... [--stderr REGEX]
#                      [--no-stderr] -- SCRIPT|PROGRAM [ARGUMENTS...]
# Without --host the first argument is a Windows program run as it is. Paths are given as Linux
# paths; the script and the drives file reach the Windows side through drive Z:. EXPECTED holds
# the output lines as plain text: every line must arrive ending in CR LF. Each --match is a
# pattern that some line of stdout must match.
set -uo pipefail

wine_runner=""
host=""
register=""
drives=""
want_exit=0
want_stdout=""
want_stderr=""
no_stderr=0
matches=()
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine_runner="$2"; shift 2 ;;
    --host) host="$2"; shift 2 ;;
    --register) register="$2"; shift 2 ;;
    --drives) drives="$2"; shift 2 ;;
    --exit) want_exit="$2"; shift 2 ;;
    --stdout) want_stdout="$2"; shift 2 ;;
    --stderr) want_stderr="$2"; shift 2 ;;
    --match) matches+=("$2"); shift 2 ;;
    --no-stderr) no_stderr=1; shift ;;
    --) shift; break ;;
    *) echo "run_script_test: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] || { echo "run_script_test: no script given" >&2; exit 2; }

windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }

script="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  echo "--- stdout"; cat -A "$work/stdout" 2>/dev/null | head -100
  echo "--- stderr"; cat "$work/stderr" 2>/dev/null | head -100
  exit 1
}

if [ -n "$register" ]; then
  "$wine_runner" regsvr32 /s "$(windows_path "$register")" >"$work/register" 2>&1 ||
    { cat "$work/register"; echo "FAILED: regsvr32 of $register"; exit 1; }
fi
if [ -n "$drives" ]; then
  export RIPVANE_VIRTUAL_DRIVES="$(windows_path "$drives")"
else
  unset RIPVANE_VIRTUAL_DRIVES
fi

# Each run gets a working directory of its own: the control writes its log and scripts write
# their files there.
cd "$work"
if [ -n "$host" ]; then
  "$wine_runner" "$host" "$(windows_path "$script")" "$@" >"$work/stdout" 2>"$work/stderr"
else
  "$wine_runner" "$script" "$@" >"$work/stdout" 2>"$work/stderr"
fi
status=$?

[ "$status" -eq "$want_exit" ] || fail "exit status $status, expected $want_exit"
if [ -n "$want_stdout" ]; then
  sed 's/$/\r/' "$want_stdout" >"$work/expected"
  cmp -s "$work/expected" "$work/stdout" ||
    { diff <(cat -A "$work/expected") <(cat -A "$work/stdout"); fail "stdout differs from $want_stdout"; }
fi
for pattern in "${matches[@]}"; do
  tr -d '\r' <"$work/stdout" | grep -Eq -- "$pattern" || fail "no line of stdout matches: $pattern"
done
if [ -n "$want_stderr" ]; then
  grep -Eq -- "$want_stderr" "$work/stderr" || fail "stderr does not match: $want_stderr"
fi
if [ "$no_stderr" -eq 1 ] && [ -s "$work/stderr" ]; then
  fail "unexpected output on stderr"
fi
echo "passed: $(basename "$script") $* (exit $status)"
