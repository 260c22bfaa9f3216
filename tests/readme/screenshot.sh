#!/usr/bin/env bash
# The README's screenshot is the program's screen as vantrel shot draws it
# now. After a change to what keyecho shows (or to the font), draw it again:
#   build/release/vantrel/vantrel shot docs/keyecho.png -- build/release/app/keyecho
# Usage: screenshot.sh VANTREL KEYECHO PNG
set -u
vantrel="$1"
keyecho="$2"
png="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/readme-shot-XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
if ! "$vantrel" shot "$work/keyecho.png" -- "$keyecho" >"$work/log" 2>&1; then
  echo "vantrel shot failed:"
  cat "$work/log"
  exit 1
fi
if ! cmp -s "$work/keyecho.png" "$png"; then
  echo "$png is not the screen keyecho shows now; draw it again with"
  echo "  $vantrel shot $png -- $keyecho"
  exit 1
fi
