#!/usr/bin/env bash
# scripts/wine against stand-ins for Wine's programs: which prefixes it creates, keeps, throws
# away or refuses, and that it runs the program only in a prefix that is ready.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Stand-ins: wineboot makes the prefix's registry file unless told to fail; wine records what it
# was asked to run; every call is logged.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/wineboot" <<'STUB'
#!/usr/bin/env bash
echo "wineboot $*" >>"$STUB_LOG"
[ -n "${STUB_WINEBOOT_FAILS:-}" ] && exit 1
mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg"
STUB
cat >"$scratch/bin/wineserver" <<'STUB'
#!/usr/bin/env bash
echo "wineserver $*" >>"$STUB_LOG"
STUB
cat >"$scratch/bin/wine" <<'STUB'
#!/usr/bin/env bash
echo "wine $* in $WINEPREFIX ($WINEARCH)" >>"$STUB_LOG"
STUB
chmod +x "$scratch/bin/"*

failures=0
fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# case name | what is there before | does wineboot fail | expected status
#   before: none (no folder), foreign (a folder of someone else's with a file in it),
#           unfinished (a folder this script began: the .creating marker beside it),
#           ready (a finished prefix)
cases=(
  "new prefix|none||0"
  "someone's own prefix is kept|foreign||0"
  "an unfinished prefix is made anew|unfinished||0"
  "a ready prefix is used as it is|ready||0"
  "a prefix that cannot be set up runs nothing|none|yes|1"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r case_name before fails want_status <<<"$entry"
  prefix="$scratch/prefixes/p$RANDOM$RANDOM"
  export STUB_LOG="$scratch/log.$RANDOM"
  : >"$STUB_LOG"
  case "$before" in
    foreign) mkdir -p "$prefix" && echo data >"$prefix/keep" ;;
    unfinished) mkdir -p "$prefix" && echo stale >"$prefix/stale" && touch "$prefix.creating" ;;
    ready) mkdir -p "$prefix" && touch "$prefix/.ripvane-ready" "$prefix/system.reg" ;;
  esac

  status=0
  PATH="$scratch/bin:$PATH" RIPVANE_WINEPREFIX="$prefix" STUB_WINEBOOT_FAILS="$fails" \
    bash "$root/scripts/wine" probe.exe arg </dev/null >/dev/null 2>&1 || status=$?
  log="$(cat "$STUB_LOG")"

  [ "$status" = "$want_status" ] || fail "status $status, expected $want_status"
  if [ "$want_status" = 0 ]; then
    [ -f "$prefix/.ripvane-ready" ] || fail "prefix not marked ready"
    [ ! -e "$prefix.creating" ] || fail "creation marker left behind"
    grep -qx "wine probe.exe arg in $prefix (win32)" <<<"$log" || fail "program not run: $log"
  else
    [ ! -f "$prefix/.ripvane-ready" ] || fail "a prefix that failed is marked ready"
    ! grep -q '^wine ' <<<"$log" || fail "program run in a prefix that is not ready"
  fi
  case "$before" in
    foreign) [ "$(cat "$prefix/keep" 2>/dev/null)" = data ] || fail "someone's prefix lost a file" ;;
    unfinished) [ ! -e "$prefix/stale" ] || fail "the unfinished prefix was not made anew" ;;
    ready) ! grep -q '^wineboot' <<<"$log" || fail "a ready prefix was set up again" ;;
  esac
done

[ "$failures" -eq 0 ] || exit 1
echo "scripts/wine: all cases passed"
