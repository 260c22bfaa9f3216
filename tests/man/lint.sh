#!/usr/bin/env bash
# Checks the built manual pages: each renders with man -l and groff reports
# no warning (-ww) for it.
# Usage: lint.sh MAN_DIR PAGE...
set -u
dir="$1"
shift
status=0
for page in "$@"; do
  f="$dir/$page"
  if [ ! -s "$f" ]; then
    echo "$page: not built ($f)"
    status=1
    continue
  fi
  warnings="$(groff -man -Tutf8 -ww -z -- "$f" 2>&1)"
  text="$(MANWIDTH=80 man --warnings -l -- "$f" 2>&1 >/dev/null)"
  if [ -n "$warnings$text" ]; then
    printf '%s:\n%s\n%s\n' "$page" "$warnings" "$text"
    status=1
  fi
  name="${page%.*}"
  rendered="$(MANWIDTH=80 man -l -- "$f" 2>/dev/null)"
  for heading in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    if [ "$heading" = SYNOPSIS ] && [ "${page##*.}" = 5 ]; then continue; fi
    if ! grep -q "^$heading" <<<"$rendered"; then
      echo "$page: no $heading section"
      status=1
    fi
  done
  if ! grep -q "^ *$name" <<<"$rendered"; then
    echo "$page: the NAME section does not name $name"
    status=1
  fi
done
exit $status
