#!/bin/sh
# The parallel runner over a folder of passing, failing and bad scripts:
#   suite.sh VANTREL SCHEMA SCRIPT BAD_SCRIPT WORKDIR -- PROGRAM [ARGS...]
# Checks each script's result in the folder's name order, the summary line,
# the exit status, that a run's NAME.actual.vt is no script of the suite, and
# the JUnit file against the schema (xmllint).
set -u
vt=$1 schema=$2 script=$3 bad=$4 work=$5
shift 6
dir="$work/suite"
rm -rf "$dir"
mkdir -p "$dir"
cp "$script" "$dir/a_pass.vt"
sed '0,/^>|a /s//>|A /' "$script" > "$dir/b_fail.vt"
cp "$bad" "$dir/c_bad.vt"
cp "$script" "$dir/d_pass.vt"
cp "$bad" "$dir/d_pass.actual.vt"
fail() { echo "$*"; exit 1; }
for j in 1 4; do
    out=$("$vt" play "$dir" -j $j --junit "$work/junit.xml" -- "$@" 2>&1)
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -eq 1 ] || fail "-j $j: expected exit status 1, got $rc"
    order=$(printf '%s\n' "$out" | sed -n 's/^\(PASS\|FAIL\) [^:]*\/\([a-z_]*\.vt\):.*/\2/p; s/^vantrel: [^:]*\/\(c_bad\.vt\):.*/\1/p' | tr '\n' ' ')
    [ "$order" = "a_pass.vt b_fail.vt c_bad.vt d_pass.vt " ] || fail "-j $j: results out of order or missing: $order"
    [ "$(printf '%s\n' "$out" | tail -n 1)" = "2 passed, 2 failed" ] || fail "-j $j: no summary line at the end"
    xmllint --noout --schema "$schema" "$work/junit.xml" || fail "-j $j: the JUnit file does not validate"
    grep -q '<testcase name="[^"]*b_fail.vt" classname="vantrel" time="[0-9.]*">' "$work/junit.xml" || fail "no case for b_fail.vt"
    grep -q '<failure message="[^"]*step 2[^"]*"' "$work/junit.xml" || fail "the failure message does not name step 2"
    grep -q '<error message="[^"]*c_bad.vt:4: unknown key name' "$work/junit.xml" || fail "the bad script is no error case"
    [ "$(grep -c '<testcase ' "$work/junit.xml")" -eq 4 ] || fail "expected 4 test cases"
done
# One script: its report straight out, and the same JUnit and HTML files.
"$vt" play "$dir/b_fail.vt" --junit "$work/one.xml" --html "$work/one.html" -- "$@" >/dev/null 2>&1
[ $? -eq 1 ] || fail "one failing script: expected exit status 1"
xmllint --noout --schema "$schema" "$work/one.xml" || fail "one script: the JUnit file does not validate"
grep -q '<failure message="step 2' "$work/one.xml" || fail "one script: no failure for step 2"
grep -q '<system-out>FAIL ' "$work/one.xml" || fail "one script: the report is not in system-out"
grep -q '<h2 class="fail">FAIL ' "$work/one.html" || fail "one script: the HTML page has no result line"
# All passing: status 0.
rm "$dir/b_fail.vt" "$dir/c_bad.vt"
out=$("$vt" play "$dir" "$script" -- "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || fail "all passing: expected exit status 0, got $rc"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "3 passed, 0 failed" ] || fail "all passing: wrong summary"
# A TERM to the suite ends every play running and, through them, their programs.
prog="$work/slow_program"
printf '#!/bin/sh\necho $$ >> "%s/pids"\nexec sleep 30\n' "$work" > "$prog"
chmod +x "$prog"
rm -f "$work/pids"
"$vt" play "$dir" -j 4 -- "$prog" >/dev/null 2>&1 &
suite=$!
n=0
while [ "$(wc -l < "$work/pids" 2>/dev/null || echo 0)" -lt 2 ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
kill -TERM $suite
wait $suite
rc=$?
[ "$rc" -eq 143 ] || fail "TERM: expected the suite to end by TERM (143), got $rc"
for pid in $(cat "$work/pids"); do
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 60 ]; do sleep 0.05; n=$((n + 1)); done
    kill -0 "$pid" 2>/dev/null && fail "TERM: program $pid still runs"
done
# An empty folder is a bad command line.
mkdir -p "$work/empty"
"$vt" play "$work/empty" -- "$@" >/dev/null 2>&1
[ $? -eq 2 ] || fail "an empty folder: expected exit status 2"
exit 0
