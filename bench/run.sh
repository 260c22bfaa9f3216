#!/usr/bin/env bash
# Runs the benchmarks whose figures the README quotes and prints them as a
# Markdown table, with the date and the machine: every side-by-side pair
# (ratio = toolkit time / the other side's time, min / median / max over the
# repetitions of one run), the PC model's boot, and the bytes the terminal
# host sends. (The toolkit's interrupt gates, bench_gates, are paired with
# the model's general interrupt entry.)
#
# Usage: bench/run.sh [build-dir]   (build/release by default; built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
if [ "$build" = build/release ]; then
  bash scripts/setup.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target benchmarks >/dev/null
fi
b="$build/bench"
for p in bench_strfmt bench_prim bench_gates bench_screen bench_startup bench_host_repaint bench_pc bench_host_bytes; do
  if [ ! -x "$b/$p" ]; then
    echo "run.sh: $b/$p is missing (build the release preset)" >&2
    exit 1
  fi
done

cpu="$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on ${cpu:-unknown CPU}, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| pair (toolkit / other) | min | median | max | goal | toolkit | other |"
echo "|---|---|---|---|---|---|---|"
for p in bench_strfmt bench_prim bench_gates bench_screen bench_startup bench_host_repaint; do
  "$b/$p" --benchmark_filter='^ratio/' 2>/dev/null |
    awk '/^ratio\// {
      name = $1; sub(/^ratio\//, "", name); sub(/\/iterations:1$/, "", name)
      for (i = 1; i <= NF; ++i) {
        if ($i == "min") mn = $(i + 1); if ($i == "median") md = $(i + 1)
        if ($i == "max") mx = $(i + 1); if ($i == "goal") g = $(i + 1)
        if ($i == "a") ta = $(i + 1); if ($i == "b") tb = $(i + 1)
      }
      printf "| %s | %s | %s | %s | <= %s | %s | %s |\n", name, mn, md, mx, g, ta, tb
    }'
done
echo
echo "| PC model | time |"
echo "|---|---|"
"$b/bench_pc" --benchmark_filter='Boot|Int10|CursorAndCell' 2>/dev/null |
  awk '/^BM_/ { printf "| %s | %s %s |\n", $1, $2, $3 }'
echo
echo "| terminal bytes | terminal | average | most |"
echo "|---|---|---|---|"
"$b/bench_host_bytes" 2>/dev/null |
  awk '/^BM_/ {
    avg = ""; most = ""
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^bytes_per_(key|line)=/) { split($i, v, "="); avg = v[2] }
      if ($i ~ /^max_bytes_per_(key|line)=/) { split($i, v, "="); most = v[2] }
    }
    what = ($1 ~ /Echoed/) ? "echoed key (goal 16)" : "scrolled count line (goal 100)"
    printf "| %s | %s | %s | %s |\n", what, $NF, avg, most
  }'
