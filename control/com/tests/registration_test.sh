#!/usr/bin/env bash
# The module registered and removed the way a user does it: regsvr32 in a Wine prefix of this
# test's own, the keys read back with reg export and compared whole against the expected tree.
#   registration_test.sh KestrinRipvane.DLL PREFIX
set -uo pipefail

module_unix="$(realpath "$1")"
RIPVANE_WINEPREFIX="$(realpath -m "$2")"
export RIPVANE_WINEPREFIX
wine_run="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/scripts/wine"
module="Z:$(printf '%s' "$module_unix" | tr / '\\')"
module_dir="${module%\\*}\\"

clsid='{08317DE8-83BD-4464-A1AA-51EEBE01EE90}'
libid='{931EB834-B73D-4DE2-84C6-E5D4E6B82376}'
iid_control='{CBE0B202-7857-45B4-B01C-F14C52C64B06}'
iid_control2='{63472460-C82C-412D-B746-6BBCB044BF9C}'
iid_events='{820503B1-953A-468F-A44C-F59E2403A757}'
# A class of somebody else's, next to ours under HKCR\CLSID.
neighbour='{5E1F7A00-0C1B-4D2E-9F30-6A7B8C9D0E1F}'
roots=("KestrinRipvane.Ripvane.1" "KestrinRipvane.Ripvane" "CLSID\\$clsid"
       "TypeLib\\$libid" "Interface\\$iid_control" "Interface\\$iid_control2"
       "Interface\\$iid_events")

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
wine_quiet() { "$wine_run" "$@" >/dev/null 2>&1; }

# One line per key ("path") and per value ("path name=data", @ for the default value), paths
# relative to HKEY_CLASSES_ROOT. Fails when the key is missing.
dump() {
  local file="$scratch/export.reg"
  rm -f "$file"
  wine_quiet reg export "HKCR\\$1" "Z:${file//\//\\}" /y || return 1
  iconv -f UTF-16 -t UTF-8 "$file" | awk '
    function unquote(s) {
      if (s !~ /^".*"$/) return s
      s = substr(s, 2, length(s) - 2)
      gsub(/\\\\/, "\001", s); gsub(/\\"/, "\"", s); gsub(/\001/, "\\", s)
      return s
    }
    { sub(/\r$/, "") }
    /^\[/ { key = substr($0, 2, length($0) - 2); sub(/^HKEY_CLASSES_ROOT\\/, "", key); print key; next }
    /^@=/ { print key " @=" unquote(substr($0, 3)); next }
    /^"/ { i = index($0, "\"="); print key " " substr($0, 2, i - 2) "=" unquote(substr($0, i + 2)) }'
}

dump_all() {
  local root
  for root in "${roots[@]}"; do dump "$root"; done
}

# The type library's flags are the loader's business, not the module's.
expected_tree() {
  LC_ALL=C sort <<EOF
KestrinRipvane.Ripvane.1
KestrinRipvane.Ripvane.1 @=KestrinRipvane Class
KestrinRipvane.Ripvane.1\\CLSID
KestrinRipvane.Ripvane.1\\CLSID @=$clsid
KestrinRipvane.Ripvane
KestrinRipvane.Ripvane @=KestrinRipvane Class
KestrinRipvane.Ripvane\\CLSID
KestrinRipvane.Ripvane\\CLSID @=$clsid
KestrinRipvane.Ripvane\\CurVer
KestrinRipvane.Ripvane\\CurVer @=KestrinRipvane.Ripvane.1
CLSID\\$clsid
CLSID\\$clsid @=KestrinRipvane Class
CLSID\\$clsid\\ProgID
CLSID\\$clsid\\ProgID @=KestrinRipvane.Ripvane.1
CLSID\\$clsid\\VersionIndependentProgID
CLSID\\$clsid\\VersionIndependentProgID @=KestrinRipvane.Ripvane
CLSID\\$clsid\\Programmable
CLSID\\$clsid\\InprocServer32
CLSID\\$clsid\\InprocServer32 @=$module
CLSID\\$clsid\\InprocServer32 ThreadingModel=Apartment
CLSID\\$clsid\\Control
CLSID\\$clsid\\Insertable
CLSID\\$clsid\\ToolboxBitmap32
CLSID\\$clsid\\ToolboxBitmap32 @=$module, 203
CLSID\\$clsid\\MiscStatus
CLSID\\$clsid\\MiscStatus @=0
CLSID\\$clsid\\MiscStatus\\1
CLSID\\$clsid\\MiscStatus\\1 @=131473
CLSID\\$clsid\\TypeLib
CLSID\\$clsid\\TypeLib @=$libid
CLSID\\$clsid\\Version
CLSID\\$clsid\\Version @=1.0
TypeLib\\$libid
TypeLib\\$libid\\1.0
TypeLib\\$libid\\1.0 @=KestrinRipvane 1.0 Type Library
TypeLib\\$libid\\1.0\\0
TypeLib\\$libid\\1.0\\0\\win32
TypeLib\\$libid\\1.0\\0\\win32 @=$module
TypeLib\\$libid\\1.0\\FLAGS
TypeLib\\$libid\\1.0\\FLAGS @=*
TypeLib\\$libid\\1.0\\HELPDIR
TypeLib\\$libid\\1.0\\HELPDIR @=$module_dir
Interface\\$iid_control
Interface\\$iid_control @=IRipvane
Interface\\$iid_control\\ProxyStubClsid
Interface\\$iid_control\\ProxyStubClsid @={00020424-0000-0000-C000-000000000046}
Interface\\$iid_control\\ProxyStubClsid32
Interface\\$iid_control\\ProxyStubClsid32 @={00020424-0000-0000-C000-000000000046}
Interface\\$iid_control\\TypeLib
Interface\\$iid_control\\TypeLib @=$libid
Interface\\$iid_control\\TypeLib Version=1.0
Interface\\$iid_control2
Interface\\$iid_control2 @=IRipvane2
Interface\\$iid_control2\\ProxyStubClsid
Interface\\$iid_control2\\ProxyStubClsid @={00020424-0000-0000-C000-000000000046}
Interface\\$iid_control2\\ProxyStubClsid32
Interface\\$iid_control2\\ProxyStubClsid32 @={00020424-0000-0000-C000-000000000046}
Interface\\$iid_control2\\TypeLib
Interface\\$iid_control2\\TypeLib @=$libid
Interface\\$iid_control2\\TypeLib Version=1.0
Interface\\$iid_events
Interface\\$iid_events @=_IRipvaneEvents
Interface\\$iid_events\\ProxyStubClsid
Interface\\$iid_events\\ProxyStubClsid @={00020420-0000-0000-C000-000000000046}
Interface\\$iid_events\\ProxyStubClsid32
Interface\\$iid_events\\ProxyStubClsid32 @={00020420-0000-0000-C000-000000000046}
Interface\\$iid_events\\TypeLib
Interface\\$iid_events\\TypeLib @=$libid
Interface\\$iid_events\\TypeLib Version=1.0
EOF
}

check_registered() {
  local when="$1"
  dump_all | sed 's/^\(TypeLib\\.*\\FLAGS @=\).*/\1*/' | LC_ALL=C sort >"$scratch/actual"
  expected_tree >"$scratch/expected"
  if ! diff -u "$scratch/expected" "$scratch/actual" >"$scratch/diff"; then
    fail "registry after $when differs from the expected keys (- expected, + found):"
    cat "$scratch/diff"
  fi
}

# A failed earlier run may have left a registration or the neighbour behind.
wine_quiet regsvr32 /u /s "$module"
wine_quiet reg delete "HKCR\\CLSID\\$neighbour" /f
wine_quiet reg add "HKCR\\CLSID\\$neighbour" /ve /d "Neighbour Class" /f || fail "cannot add the neighbour"

if wine_quiet regsvr32 /s "$module"; then
  check_registered "the first registration"
else
  fail "regsvr32 /s did not register $module"
fi

# Leftovers under the class key, as an older registration might leave them: registering again
# starts the class key afresh, and the neighbour is not touched.
wine_quiet reg add "HKCR\\CLSID\\$clsid" /v Stale /d old /f
wine_quiet reg add "HKCR\\CLSID\\$clsid\\Stale\\Deeper" /ve /d old /f
wine_quiet reg add "HKCR\\CLSID\\$clsid\\Control\\Leftover" /ve /d old /f
wine_quiet reg add "HKCR\\CLSID\\$clsid\\Programmable" /v Stale /d old /f
if wine_quiet regsvr32 /s "$module"; then
  check_registered "registering over stale entries"
else
  fail "regsvr32 /s failed over an existing registration"
fi

if wine_quiet regsvr32 /u /s "$module"; then
  for root in "${roots[@]}"; do
    if dump "$root" >/dev/null; then fail "HKCR\\$root survives unregistration"; fi
  done
  wine_quiet reg query "HKCR\\CLSID" || fail "unregistration removed HKCR\\CLSID itself"
  [ "$(dump "CLSID\\$neighbour")" = "CLSID\\$neighbour"$'\n'"CLSID\\$neighbour @=Neighbour Class" ] ||
    fail "unregistration touched another class under HKCR\\CLSID"
else
  fail "regsvr32 /u /s did not unregister $module"
fi
# Once more: the keys are already gone, but the type library is no longer registered either,
# and that failure reaches regsvr32 instead of passing for success.
if wine_quiet regsvr32 /u /s "$module"; then
  fail "unregistering an unregistered module reports success"
fi
wine_quiet reg query "HKCR\\CLSID\\$neighbour" || fail "a second unregistration touched another class"
wine_quiet reg delete "HKCR\\CLSID\\$neighbour" /f

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "registration, re-registration and unregistration of $module as expected"
