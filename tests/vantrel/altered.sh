#!/bin/sh
# Plays a deliberately altered copy of a recorded script and expects the
# failure drawn for a person (the row expected over actual, the cell marked):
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
# Redirected, the report fits 80 columns: the row is a window of 57 cells
# around the change, the rest an ellipsis.
cells=$(printf '%56s' '')
want="step 2, after key \"a\" (step 1): the screen differs
  row  3  expected |A$cells…|
          actual   |a$cells…|
                    ^"
if [ "$rc" -ne 1 ]; then echo "expected exit status 1, got $rc"; exit 1; fi
case "$out" in
    FAIL*"$want"*) ;;
    *) echo "missing: $want"; exit 1 ;;
esac
# A wider terminal stated in COLUMNS takes the whole row.
wide=$(COLUMNS=101 "$vt" play "$copy" -- "$@")
cells=$(printf '%79s' '')
case "$wide" in
    *"  row  3  expected |A$cells|"*) ;;
    *) printf '%s\n' "$wide"; echo "COLUMNS=101: not the whole row"; exit 1 ;;
esac
# The attribute names no hex code, only the one row is drawn.
case "$out" in
    *" 70"*|*"row  4"*) echo "more than the one differing row, or an attribute in hex"; exit 1 ;;
esac
exit 0
