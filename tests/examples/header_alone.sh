#!/bin/sh
# Each public header compiles on its own, as a user's first include.
#   header_alone.sh CXX INCLUDE_DIR HEADER
set -eu
cxx=$1 include=$2 header=$3
printf '#include "%s"\n' "$header" | "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ -
