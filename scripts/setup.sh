#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, once.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
         libncurses-dev tmux ncurses-term console-setup-linux libpng-dev chromium libxml2-utils \
         fonts-dejavu-core scdoc groff-base man-db libpulse-dev pulseaudio pulseaudio-utils \
         clang-format clang-tidy; do
  have_pkg "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${need[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
