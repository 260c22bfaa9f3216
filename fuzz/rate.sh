#!/usr/bin/env bash
# Inputs a second of fuzz targets: for each target, three runs of
# -max_total_time=SECONDS from an empty corpus and three from a seeded one,
# and the median of each three. The seeded corpus is what one run of
# 4 x SECONDS grows from nothing (made once per target in the work folder and
# kept there, so later measurements start from the same inputs); every
# measured run gets a fresh copy, so no run feeds the next.
#   bash fuzz/rate.sh [-t SECONDS] [-w WORKDIR] [TARGET...]
# TARGET defaults to fuzz_pc fuzz_video fuzz_screen, taken from build/fuzz/fuzz.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs=20
work="${TMPDIR:-/tmp}/ke-fuzz-rate"
while getopts "t:w:" opt; do
  case "$opt" in
    t) secs="$OPTARG" ;;
    w) work="$OPTARG" ;;
    *) echo "usage: rate.sh [-t SECONDS] [-w WORKDIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case "$secs" in ''|*[!0-9]*) echo "rate.sh: -t takes whole seconds" >&2; exit 2 ;; esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_pc fuzz_video fuzz_screen)
bin="$root/build/fuzz/fuzz"
mkdir -p -- "$work"

# Runs one target on a corpus folder; prints its average inputs a second.
rate() {
  local exe="$1" corpus="$2" log
  log="$(mktemp -- "$work/log.XXXXXX")"
  "$exe" -max_total_time="$secs" -print_final_stats=1 -- "$corpus" >"$log" 2>&1 || {
    echo "rate.sh: $exe failed, log in $log" >&2
    return 1
  }
  sed -n 's/^stat::average_exec_per_sec: *//p' "$log"
  rm -f -- "$log"
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

for t in "${targets[@]}"; do
  exe="$bin/$t"
  [ -x "$exe" ] || { echo "rate.sh: $exe is not built (cmake --build --preset fuzz)" >&2; exit 1; }
  seed="$work/seed-$t"
  if [ ! -d "$seed" ]; then
    mkdir -p -- "$seed.tmp"
    "$exe" -max_total_time=$((4 * secs)) -- "$seed.tmp" >/dev/null 2>&1
    mv -- "$seed.tmp" "$seed"
  fi
  empty=() seeded=()
  for i in 1 2 3; do
    d="$(mktemp -d -- "$work/run.XXXXXX")"
    empty+=("$(rate "$exe" "$d")")
    rm -rf -- "$d"
    d="$(mktemp -d -- "$work/run.XXXXXX")"
    cp -r -- "$seed/." "$d/"
    seeded+=("$(rate "$exe" "$d")")
    rm -rf -- "$d"
  done
  printf '%-12s empty %6s  seeded %6s   (runs: %s / %s)\n' "$t" "$(median "${empty[@]}")" \
    "$(median "${seeded[@]}")" "${empty[*]}" "${seeded[*]}"
done
