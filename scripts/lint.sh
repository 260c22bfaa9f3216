#!/usr/bin/env bash
# Style checks: clang-format (.clang-format, the layout of every C++ source)
# and clang-tidy (.clang-tidy, over every source of the release build).
#   scripts/lint.sh           check; lists what differs or what is found, exit 1
#   scripts/lint.sh --format  rewrites every C++ source in place (the format pass)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--format" ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
status=0
mapfile -t unformatted < <(clang-format --dry-run -- "${files[@]}" 2>&1 | grep -oE '^[^:]+\.(cpp|h|c):' | sed 's/:$//' | sort -u || true)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "lint: not in the layout of .clang-format (scripts/lint.sh --format rewrites them):"
  printf '  %s\n' "${unformatted[@]}"
  status=1
fi
# clang-tidy reads the compile commands of the werror build, which compiles
# every source on its own (KE_UNITY off), so each has its own command. Sources
# outside it: the layer-check fixture, the compile-fail cases, the fuzz
# targets and the examples and the projects of tests/examples (built
# elsewhere, against an installed prefix).
cmake --preset werror >/dev/null
mapfile -t sources < <(git ls-files -- '*.cpp' | grep -vE '^(tests/layers/|tests/str/misuse/|fuzz/|examples/|tests/examples/)')
if ! printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/werror --quiet \
     > build/werror/clang-tidy.txt 2>/dev/null; then
  grep -E '(warning|error):' build/werror/clang-tidy.txt | sort -u
  echo "lint: clang-tidy findings above (.clang-tidy)"
  status=1
fi
exit $status
