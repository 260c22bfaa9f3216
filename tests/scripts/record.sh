#!/bin/sh
# Records the sample's sessions again in a detached 80x25 tmux terminal:
#   tests/scripts/record.sh BUILD_DIR
# Each script is recorded by `vantrel record`; the breakpoint requests in the
# scripts were added by hand afterwards (a "break" line under the key, and the
# printer output the hooked build then prints), so after recording again add
# them back, then check with `vantrel play`.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sock=vantrel-record-$$
vt="$build/vantrel/vantrel"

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
}

keys() {  # the sample's session: echo, extended keys, F1, redraw, F10
    printf '%s\n' a D '\;' Up F2 'F1 8' x Enter b F10
}

keys | session keyecho_session "$build/app/keyecho"
keys | session keyecho_testmode_session "$build/app/keyecho-testmode" test_mode
printf '%s\n' a Up Enter z F10 | session keyecho_testmode_nohooks "$build/app/keyecho-testmode"
