#!/usr/bin/env bash
# A script grabs every audio track of the demo disc to WAV files under Wine; each file must then
# hold the track's audio as the disc image has it.
#   run_grab_tracks_test.sh SHEET.cue PRESET -- RUN_SCRIPT_TEST_COMMAND...
# The command (run_script_test.sh with its options and the script) gets the folder for the
# files, as a Windows path, and the preset as its last two arguments.
set -uo pipefail
sheet="$1"
preset="$2"
shift 2
[ "${1:-}" = "--" ] && shift
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$@" "Z:${out//\//\\}" "$preset" || exit 1
python3 "$(dirname "${BASH_SOURCE[0]}")/check_grabbed_tracks.py" "$sheet" "$out"
