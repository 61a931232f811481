#!/usr/bin/env bash
# scripts/check-layers over a small tree of its own: an upward include fails it, a production
# file may not include tests, and what the table allows passes.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-layers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
git -C "$tree" init -q

put() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" >"$tree/$1"; }
expect() {  # expect PASS|FAIL WHAT
  local status=0 out
  out="$("$check" "$tree" 2>&1)" || status=$?
  if [ "$1" = PASS ] && [ $status -ne 0 ]; then echo "FAIL: $2 was refused: $out"; exit 1; fi
  if [ "$1" = FAIL ] && [ $status -eq 0 ]; then echo "FAIL: $2 passed"; exit 1; fi
  echo "ok: $2"
}

put contract/contract_constants.h '#pragma once'
put platform/clock.h '#include "contract/contract_constants.h"'
put grab/block_reader.cpp '#include "platform/clock.h"
#include <vector>'
put grab/tests/engine_test.cpp '#include "sim/disc.h"
#include "grab/block_reader.h"'
put sim/disc.h '#include "platform/clock.h"'
put control/ripvane_control.h '#include "grab/tests/engine_support.h"'
put grab/tests/engine_support.h '#pragma once'
expect FAIL "control/ including tests of grab/"

put control/ripvane_control.h '#include "grab/block_reader.h"'
expect PASS "downward includes, and a test using the virtual drive"

put grab/track_table.cpp '#include "control/ripvane_control.h"'
expect FAIL "grab/ including control/"
rm "$tree/grab/track_table.cpp"

put contract/contract_table.cpp '#include "platform/clock.h"'
expect FAIL "contract/ including platform/"
