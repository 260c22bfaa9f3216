#!/bin/sh
# The README's screenshot is what `vantrel shot` makes of keyecho now:
#   readme_shot.sh VANTREL SHOT_KEYS PNG WORKDIR -- PROGRAM [ARGS...]
# (regenerate: vantrel shot docs/keyecho.png --keys docs/keyecho_shot.vt -- keyecho)
set -u
vt=$1 keys=$2 png=$3 work=$4
shift 5
mkdir -p "$work"
"$vt" shot "$work/readme.png" --keys "$keys" -- "$@" || exit 1
if ! cmp -s "$work/readme.png" "$png"; then
    echo "$png is not what vantrel shot draws now; regenerate it with:"
    echo "  $vt shot $png --keys $keys -- $*"
    exit 1
fi
exit 0
