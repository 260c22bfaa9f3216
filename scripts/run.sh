#!/usr/bin/env bash
# Builds and starts the hooked keyecho in this terminal. Arguments go to keyecho.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset release >/dev/null && \
  cmake --build --preset release -j "$(nproc)" --target keyecho >/dev/null)
exec "$root/build/release/app/keyecho" "$@"
