#!/bin/sh
# Runs a command, shows its output, and checks its exit status and that its
# output (standard output and error) has a line matching each extended
# regular expression:
#   expect.sh STATUS REGEX... -- COMMAND [ARGS...]
set -u
want=$1
shift
regexes=""
n=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    n=$((n + 1))
    eval "re_$n=\$1"
    shift
done
shift
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne "$want" ]; then echo "expected exit status $want, got $rc"; exit 1; fi
i=1
while [ $i -le $n ]; do
    eval "re=\$re_$i"
    if ! printf '%s\n' "$out" | grep -Eq -- "$re"; then echo "output does not match: $re"; exit 1; fi
    i=$((i + 1))
done
exit 0
