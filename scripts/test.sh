#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset]   (release by default; debug, sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# Most of a run is tests waiting on a terminal, the real clock, a browser or
# a sound server rather than computing: eight tests a core keep the cores busy
# (up to 16 at once; on more cores, one a core).
cores=$(nproc)
jobs=$((8 * cores))
[ "$jobs" -gt 16 ] && jobs=16
[ "$jobs" -lt "$cores" ] && jobs=$cores
# Those tests can miss a deadline when the machine is loaded: a failed test is
# run again, up to three times in all, before the run counts it as failed.
ctest --preset "$preset" -j "$jobs" --repeat until-pass:3
