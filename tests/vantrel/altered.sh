#!/bin/sh
# Plays a deliberately altered copy of a recorded script and expects the
# failure with its readable diff:
#   altered.sh VANTREL SCRIPT WORKDIR -- PROGRAM [ARGS...]
# The copy has the first echoed key of step 2's screen changed from 'a' to 'A'.
set -u
vt=$1 script=$2 work=$3
shift 4
mkdir -p "$work"
copy="$work/altered_$(basename "$script")"
sed '0,/^>|a /s//>|A /' "$script" > "$copy"
out=$("$vt" play "$copy" -- "$@")
rc=$?
printf '%s\n' "$out"
want="step 2, row 3, column 0: expected 'A' 70, actual 'a' 70"
if [ "$rc" -ne 1 ]; then echo "expected exit status 1, got $rc"; exit 1; fi
case "$out" in
    FAIL*"$want"*) exit 0 ;;
    *) echo "missing: $want"; exit 1 ;;
esac
