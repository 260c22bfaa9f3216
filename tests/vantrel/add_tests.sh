#!/bin/sh
# vantrel_add_tests from the installed package: a separate project finds it
# with find_package, gets one test per script, and the test passes with the
# installed vantrel command.
#   add_tests.sh PREFIX SCRIPTS_DIR PROGRAM WORKDIR
set -eu
prefix=$1 scripts=$2 program=$3 work=$4
src=$(dirname "$0")/add_tests
rm -rf "$work"
cmake -S "$src" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DSCRIPTS="$scripts" -DPROGRAM="$program" >/dev/null
listed=$(cd "$work" && ctest -N)
printf '%s\n' "$listed"
printf '%s\n' "$listed" | grep -q "recorded.keyecho_session" || { echo "no test for the script"; exit 1; }
printf '%s\n' "$listed" | grep -q "Total Tests: 1" || { echo "expected one test"; exit 1; }
(cd "$work" && ctest --output-on-failure)
# The test runs the installed command.
(cd "$work" && ctest -V -N) | grep -q "$prefix/bin/vantrel" || { echo "the test does not run the installed vantrel"; exit 1; }
