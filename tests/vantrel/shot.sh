#!/bin/sh
# vantrel shot draws the program's screen at its first key wait as a PNG:
#   shot.sh VANTREL WORKDIR -- PROGRAM [ARGS...]
# Checks the image's signature and size (80 x 25 cells of 9 x CELL pixels,
# CELL the cell height the machine reports) and that nothing is left behind
# when the program gives no screen.
set -u
vt=$1 work=$2
shift 3
png="$work/shot.png"
rm -f "$png"
out=$("$vt" shot "$png" -- "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || { echo "expected exit status 0, got $rc"; exit 1; }
# Signature, then the IHDR chunk's width and height (big endian).
sig=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
[ "$sig" = "89504e470d0a1a0a" ] || { echo "not a PNG: $sig"; exit 1; }
w=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
h=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
case "$out" in
    *"SHOT $png: 80x25 screen, ${w}x${h} pixels"*) ;;
    *) echo "the image is ${w}x${h}, the command said otherwise"; exit 1 ;;
esac
# The VGA's mode 3: 720 x 400.
[ "$w" -eq 720 ] && [ "$h" -eq 400 ] || { echo "expected 720x400 pixels, got ${w}x${h}"; exit 1; }
# A program that is no program of the PC host: a message, no file, status 1.
rm -f "$work/none.png"
"$vt" shot "$work/none.png" -- true >/dev/null 2>&1
rc=$?
[ "$rc" -eq 1 ] || { echo "a program without a screen: expected status 1, got $rc"; exit 1; }
[ ! -e "$work/none.png" ] || { echo "a file was left for a program without a screen"; exit 1; }
exit 0
