#!/usr/bin/env bash
# Runs the shell examples of a README as a user would copy them: every block
# fenced as ```sh, in order, in one fresh temporary folder (so a later block
# sees the files an earlier one made), with HOME in that folder and the
# programs installed from the build as the README's install step puts them
# (cmake --install BUILD_DIR --prefix ~/.local, ~/.local/bin on PATH). A comment line just before a block's fence may say how it
# runs:
#   <!-- example: skip -->             not run (it builds the project itself)
#   <!-- example: status N -->         the block ends with status N (a failure shown)
#   <!-- example: keys K1 K2 ... -->   run in a terminal (tmux, 80x25, key names as
#                                      tmux send-keys takes them); the keys are typed
#                                      once the program's screen is up
# Usage: examples.sh README BUILD_DIR
set -u
readme="$1"
build="$2"

work="$(mktemp -d "${TMPDIR:-/tmp}/readme-examples-XXXXXX")"
sock="readme-$$"
cleanup() {
  tmux -L "$sock" kill-server >/dev/null 2>&1
  rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -p "$work/blocks" "$work/home" "$work/run"
if ! cmake --install "$build" --prefix "$work/home/.local" >"$work/install.log" 2>&1; then
  echo "cmake --install $build failed:"
  cat "$work/install.log"
  exit 1
fi
path="$work/home/.local/bin"

# Split the README into blocks: blocks/N.sh and its directive in blocks/N.how.
awk -v out="$work/blocks" '
  /^```sh[ \t]*$/ { n++; inblock = 1; how = pending; pending = ""; file = sprintf("%s/%03d.sh", out, n);
                    printf "%s\n", (how == "" ? "run" : how) > sprintf("%s/%03d.how", out, n); next }
  inblock && /^```[ \t]*$/ { inblock = 0; close(file); next }
  inblock { print > file; next }
  /^<!-- example: .* -->[ \t]*$/ { sub(/^<!-- example: /, ""); sub(/ -->[ \t]*$/, ""); pending = $0; next }
  /[^ \t]/ { pending = "" }
' "$readme"

count=$(find "$work/blocks" -name '*.sh' | wc -l)
if [ "$count" -eq 0 ]; then
  echo "$readme: no \`\`\`sh examples found"
  exit 1
fi

failed=0
ran=0
for block in "$work"/blocks/*.sh; do
  how="$(cat "${block%.sh}.how")"
  name="$(basename "$block" .sh)"
  want=0
  case "$how" in
    skip) continue ;;
    "status "*) want="${how#status }" ;;
  esac
  ran=$((ran + 1))
  log="$work/$name.log"
  if [ "${how%% *}" = keys ]; then
    keys="${how#keys}"
    rm -f "$work/$name.status"
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
      "cd '$work/run' && env HOME='$work/home' PATH='$path':\"\$PATH\" TERM=tmux-256color LANG=C.UTF-8 \
       bash -e '$block'; echo \$? >'$work/$name.status'" \; set -g escape-time 0 \; \
      setw -g remain-on-exit on >/dev/null 2>&1
    # The keys go once the program's screen is up.
    for _ in $(seq 200); do
      [ "$(tmux -L "$sock" display -p '#{alternate_on}' 2>/dev/null)" = 1 ] && break
      [ -e "$work/$name.status" ] && break
      sleep 0.05
    done
    for k in $keys; do
      tmux -L "$sock" send-keys "$k"
      sleep 0.2
    done
    for _ in $(seq 600); do
      [ -e "$work/$name.status" ] && break
      sleep 0.05
    done
    got="$(cat "$work/$name.status" 2>/dev/null || echo "none (still running)")"
    tmux -L "$sock" capture-pane -p 2>/dev/null | grep -v "^ *$" >"$log"
    tmux -L "$sock" kill-server >/dev/null 2>&1
  else
    (cd "$work/run" && env HOME="$work/home" PATH="$path:$PATH" bash -e "$block" </dev/null >"$log" 2>&1)
    got=$?
  fi
  if [ "$got" != "$want" ]; then
    failed=$((failed + 1))
    echo "--- example $name ($how) ended with status $got, expected $want:"
    cat "$block"
    echo "--- its output:"
    cat "$log"
  fi
done
echo "$ran examples run, $failed failed"
[ "$failed" -eq 0 ]
