#!/bin/sh
# Records the sample's sessions again in a detached 80x25 tmux terminal:
#   tests/scripts/record.sh BUILD_DIR
# Each script is recorded by `vantrel record`. A recording cannot ask for a
# breakpoint, so the sessions then get a "break" line under the key lines
# named below, and a playback with --update fills in the printer output that
# each breakpoint gives; the notes at the top are added last. Review the
# result with git diff (only the @ times should change).
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sock=vantrel-record-$$
vt="$build/vantrel/vantrel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

session() {  # session NAME PROGRAM [ARGS...] -- then keys on stdin, one tmux key per line
    name=$1; shift
    rm -f "$here/$name.vt"
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s rec \
        "cd '$here' && '$vt' record '$name.vt' -- $*; sleep 1"
    tmux -L "$sock" set -g escape-time 0
    sleep 1
    while read -r key pause; do
        tmux -L "$sock" send-keys -t rec "$key"
        sleep "${pause:-0.3}"
    done
    sleep 1
    tmux -L "$sock" kill-server 2>/dev/null || true
    [ -s "$here/$name.vt" ] || { echo "record.sh: $name.vt was not recorded" >&2; exit 1; }
}

breaks() {  # breaks NAME KEY... PROGRAM [ARGS...]: a breakpoint at each named key's step
    name=$1; shift
    f="$here/$name.vt"
    while [ "$1" != "--" ]; do
        sed -i "s/^key $1 @[0-9]*\$/&\\nbreak/" "$f"
        shift
    done
    shift
    # The printer gets what the program prints at each breakpoint.
    PC_PRINTER="$work/lpt1.txt" "$vt" play "$f" --update -- "$@" >/dev/null
}

note() {  # note NAME: the lines on stdin become comments under the first line
    f="$here/$1.vt"
    sed 's/^/# /' > "$work/note"
    sed -i "1r $work/note" "$f"
}

keys() {  # the sample's session: echo, extended keys, F1, redraw, breakpoint, F10
    printf '%s\n' a D '\;' Up F2 'F1 8' x Enter b F10
}

keys | session keyecho_session "$build/app/keyecho"
breaks keyecho_session b F10 -- "$build/app/keyecho"
note keyecho_session <<'EOF'
keyecho, hooked build: start screen, echo of character keys (D and ; are
not F10 and F1), extended keys echo their scan code (Up H, F2 <), F1 counts
2..101, Enter redraws, breakpoints on b and on F10 print the notice (the
printer gets CR LF for its newline), F10 ends with status 0.
EOF

keys | session keyecho_testmode_session "$build/app/keyecho-testmode" test_mode
breaks keyecho_testmode_session b F10 -- "$build/app/keyecho-testmode" test_mode
note keyecho_testmode_session <<'EOF'
keyecho, test-mode build started with test_mode: the same session; F1
counts 1..100 and a breakpoint request prints nothing.
EOF

printf '%s\n' a Up Enter z F10 | session keyecho_testmode_nohooks "$build/app/keyecho-testmode"
note keyecho_testmode_nohooks <<'EOF'
keyecho, test-mode build started without test_mode: no hooks, so the
keys are typed and only the screen at the end is compared.
EOF
