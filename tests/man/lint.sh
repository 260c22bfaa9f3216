#!/usr/bin/env bash
# Checks the built manual pages: each renders with man -l and groff reports
# no warning (-ww) for it, and no markup is left in its text.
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
  # scdoc markup it did not take (an underline right after a bold word) shows
  # as the raw _WORD_ in the page.
  leftover="$(col -b <<<"$rendered" | grep -nE '_[[:alnum:]]+_([^[:alnum:]_]|$)')"
  if [ -n "$leftover" ]; then
    printf '%s: scdoc markup left in the text:\n%s\n' "$page" "$leftover"
    status=1
  fi
  if ! grep -q "^ *$name" <<<"$rendered"; then
    echo "$page: the NAME section does not name $name"
    status=1
  fi
done
exit $status
