#!/usr/bin/env bash
# Runs a test program (and the launcher before it, such as the Wine one) with a folder that
# fills up after 600 KB: a tmpfs of that size mounted on a fresh folder of the build tree, taken
# away again at the end. Mounting needs the right to mount; without it the folder is not named
# and the test skips itself.
#   run_on_a_full_disk.sh FOLDER_FORM PROGRAM [ARGS...]
# FOLDER_FORM is "posix" (the folder as it is) or "windows" (as Wine's drive Z: shows it);
# RIPVANE_FULL_FOLDER names it with its separator at the end.
set -uo pipefail
form="$1"
shift
folder="$(mktemp -d "${TMPDIR:-/tmp}/ripvane-full-disk.XXXXXX")"
mounted=0
cleanup() {
  if [ "$mounted" -eq 1 ]; then umount "$folder" 2>/dev/null || umount -l "$folder"; fi
  rmdir "$folder" 2>/dev/null || true
}
trap cleanup EXIT
if mount -t tmpfs -o size=600k,mode=0777 tmpfs "$folder" 2>/dev/null; then
  mounted=1
  if [ "$form" = windows ]; then
    export RIPVANE_FULL_FOLDER="Z:${folder//\//\\}\\"
  else
    export RIPVANE_FULL_FOLDER="$folder/"
  fi
else
  echo "run_on_a_full_disk.sh: no tmpfs can be mounted here; the test skips itself" >&2
fi
"$@"
