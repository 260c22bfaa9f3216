#!/usr/bin/env bash
# Regenerates the probe dumps: assembles every probe (*.asm here) with nasm,
# runs the probes headless in DOSBox on each machine that the probe's
# "; machines:" line names, and writes dumps/<machine>/<probe>.txt.
# Needs nasm, dosbox and python3 (Debian packages); the test suite itself
# needs none of them, it replays the committed dumps.
# Usage: tests/pc/probes/regen.sh [probe ...]   (all probes by default)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for tool in nasm dosbox python3; do
  command -v "$tool" >/dev/null || { echo "regen: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

probes=()
if [ $# -gt 0 ]; then
  for p in "$@"; do
    p="${p%.asm}"
    [[ "$p" =~ ^[a-z0-9_]+$ ]] || { echo "regen: \"$p\" is not a probe name (letters, digits, _)" >&2; exit 1; }
    probes+=("$here/$p.asm")
  done
else
  probes=("$here"/*.asm)
fi

declare -A runs   # machine -> probe names
for src in "${probes[@]}"; do
  [ -f "$src" ] || { echo "regen: no probe $src" >&2; exit 1; }
  name="$(basename -- "$src" .asm)"
  if [ "${#name}" -gt 8 ]; then echo "regen: $name: DOS names have at most 8 characters" >&2; exit 1; fi
  machines="$(sed -n 's/^; machines: *//p' -- "$src" | head -n 1)"
  [ -n "$machines" ] || { echo "regen: $name has no '; machines:' line" >&2; exit 1; }
  for m in $machines; do
    mkdir -p -- "$work/$m"
    defs=(); case "$m" in hercules) defs=(-DMONO) ;; vgaonly|svga_s3) defs=(-DEGACLASS -DVGA) ;; ega) defs=(-DEGACLASS) ;; esac
    nasm -f bin "${defs[@]}" -I "$here/" -o "$work/$m/${name^^}.COM" "$src"  # absolute path: never an option
    runs[$m]+=" $name"
  done
done

# Each probe runs in a DOSBox of its own, so no probe sees what another left
# in the machine (keys in the buffer, a mode).
for m in "${!runs[@]}"; do
  for name in ${runs[$m]}; do
    conf="$work/$m-$name.conf"
    {
      printf '[sdl]\nfullscreen=false\noutput=surface\n'
      printf '[dosbox]\nmachine=%s\nmemsize=16\n' "$m"
      printf '[cpu]\ncore=normal\ncycles=max\n'
      printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
      printf '[autoexec]\nmount c "%s"\nc:\n%s.COM\nexit\n' "$work/$m" "${name^^}"
    } > "$conf"
    echo "regen: $name on $m" >&2
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
      dosbox -conf "$conf" -noconsole -exit > "$work/$m-$name.log" 2>&1 || true
    dmp="$work/$m/${name^^}.DMP"
    [ -f "$dmp" ] || { echo "regen: $name on $m wrote no dump:" >&2; cat "$work/$m-$name.log" >&2; exit 1; }
    mkdir -p -- "$here/dumps/$m"
    python3 "$here/dump2txt.py" "$name" "$m" "$dmp" "$here/dumps/$m/$name.txt"
  done
done
