#!/bin/sh
# The README's key name reference is what `vantrel keys` prints (the lines
# between the two marker comments, inside a code block):
#   readme_keys.sh VANTREL README [--write]
# With --write the README's block is replaced by the command's output.
set -u
vt=$1 readme=$2
begin='<!-- vantrel keys: begin -->' end='<!-- vantrel keys: end -->'
keys=$("$vt" keys) || { echo "vantrel keys failed"; exit 1; }
if [ "${3:-}" = "--write" ]; then
    tmp=$(mktemp "$(dirname "$readme")/.readme.XXXXXX") || exit 1
    printf '%s\n' "$keys" > "$tmp.keys"
    awk -v b="$begin" -v e="$end" -v k="$tmp.keys" '
        $0 == b { print; print "```"; while ((getline l < k) > 0) print l; print "```"; skip = 1; next }
        $0 == e { skip = 0 }
        !skip { print }' "$readme" > "$tmp" && rm -f "$tmp.keys" && chmod --reference="$readme" "$tmp" && mv "$tmp" "$readme"
    exit $?
fi
block=$(awk -v b="$begin" -v e="$end" '$0 == e { on = 0 } on && $0 != "```" { print } $0 == b { on = 1 }' "$readme")
if [ -z "$block" ]; then echo "$readme has no key name block ($begin ... $end)"; exit 1; fi
if [ "$block" != "$keys" ]; then
    echo "the README's key names differ from the key table; regenerate with:"
    echo "  sh tests/vantrel/readme_keys.sh $vt $readme --write"
    printf '%s\n' "$keys" > "${TMPDIR:-/tmp}/vantrel_keys.$$"
    printf '%s\n' "$block" | diff -u - "${TMPDIR:-/tmp}/vantrel_keys.$$"
    rm -f "${TMPDIR:-/tmp}/vantrel_keys.$$"
    exit 1
fi
exit 0
