#!/bin/sh
# Each public header compiles on its own, as a user's first include, warning
# free and pedantic: in C++20 and in the newest standard the compiler takes.
# In C++17 it compiles too, or stops at the one line that says the toolkit
# needs C++20 (never a cascade of errors from inside the header).
#   header_alone.sh CXX INCLUDE_DIR HEADER
set -eu
cxx=$1 include=$2 header=$3
compile() {
  printf '#include "%s"\nint main() { return 0; }\n' "$header" |
    "$cxx" -std="$1" -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$include" -x c++ -
}
compile c++20
for std in c++26 c++2c c++23 c++2b; do
  if echo 'int main() { return 0; }' | "$cxx" -std=$std -fsyntax-only -x c++ - 2>/dev/null; then
    compile $std
    break
  fi
done
if ! out=$(compile c++17 2>&1); then
  errors=$(printf '%s\n' "$out" | grep -c 'error:' || true)
  if [ "$errors" != 1 ] || ! printf '%s\n' "$out" | grep -q 'error:.*need C++20'; then
    printf '%s\n' "$out" | head -20 >&2
    echo "$header in C++17: errors other than the one saying the toolkit needs C++20" >&2
    exit 1
  fi
fi
