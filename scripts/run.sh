#!/usr/bin/env bash
# Builds and starts the hooked keyecho in this terminal. Arguments go to keyecho.
# KEYECHO=keyecho-testmode starts the test-mode build instead, e.g.
#   KEYECHO=keyecho-testmode bash scripts/run.sh test_mode
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${KEYECHO:-keyecho}"
case "$prog" in
  keyecho|keyecho-testmode) ;;
  *) echo "run.sh: KEYECHO must be keyecho or keyecho-testmode" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset release >/dev/null && \
  cmake --build --preset release -j "$(nproc)" --target "$prog" >/dev/null)
exec "$root/build/release/app/$prog" "$@"
