#!/usr/bin/env bash
# Builds keyecho, keyecho-testmode and vantrel (release preset), says where
# they are, and starts the hooked keyecho in this terminal. Arguments go to
# keyecho. KEYECHO=keyecho-testmode starts the test-mode build instead, e.g.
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
  cmake --build --preset release -j "$(nproc)" --target keyecho keyecho-testmode vantrel ke_man >/dev/null)
bin="$root/build/release"
cat >&2 <<MSG
run.sh: built
  $bin/app/keyecho
  $bin/app/keyecho-testmode
  $bin/vantrel/vantrel
run.sh: to put them and their manual pages on PATH (~/.local/bin):
  cmake --install $bin --prefix ~/.local
run.sh: starting $prog; F10 ends it, or the host key: Ctrl+] twice
MSG
exec "$bin/app/$prog" "$@"
