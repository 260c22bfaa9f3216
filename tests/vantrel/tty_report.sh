#!/bin/sh
# The terminal report in a real terminal: tmux runs a failing play in a pane
# and the pane is read back with its attributes. A wide pane shows expected
# and actual side by side, a narrow one expected over actual; the changed cell
# is drawn in reverse (no '^' line), the same play redirected is plain text.
#   tty_report.sh VANTREL SCRIPT WORKDIR -- PROGRAM [ARGS...]
set -u
vt=$1 script=$2 work=$3
shift 4
mkdir -p "$work"
copy="$work/tty_altered.vt"
sed '0,/^>|a /s//>|A /' "$script" > "$copy"
sock="vantrel-tty-$$"
fail() { echo "$*"; tmux -L "$sock" kill-server 2>/dev/null; exit 1; }
cmd=$(printf "'%s' play '%s' --" "$vt" "$copy")
for a in "$@"; do cmd="$cmd '$a'"; done
pane() {  # columns: runs the play in a fresh pane, prints the pane with attributes
    tmux -L "$sock" kill-server 2>/dev/null
    tmux -L "$sock" -f /dev/null new-session -d -s t -x "$1" -y 50 "env TERM=xterm-256color $cmd; echo DONE; sleep 30" || fail "tmux would not start"
    n=0
    until tmux -L "$sock" capture-pane -p -t t | grep -q DONE; do
        n=$((n + 1)); [ $n -lt 200 ] || fail "the play did not end in the pane"; sleep 0.05
    done
    tmux -L "$sock" capture-pane -p -e -t t
    tmux -L "$sock" kill-server 2>/dev/null
}
esc=$(printf '\033')
plainText() { printf '%s\n' "$1" | sed "s/$esc\[[0-9;]*m//g"; }
wide=$(plainText "$(pane 200)")
printf '%s\n' "$wide" | grep -q "row  .*expected.*actual" || { printf '%s\n' "$wide"; fail "200 columns: no side-by-side header"; }
printf '%s\n' "$wide" | grep -q "^ *3  |.*|  |.*|" || { printf '%s\n' "$wide"; fail "200 columns: row 3 not side by side"; }
narrow=$(pane 120)
plainText "$narrow" | grep -q "row  3  expected |A  " || { printf '%s\n' "$narrow"; fail "120 columns: no expected-over-actual row"; }
# The changed cell in reverse video (SGR 7), and no caret line beneath.
printf '%s\n' "$narrow" | grep "actual" | grep -q "$esc\[[0-9;]*7[0-9;]*m" || { printf '%s\n' "$narrow"; fail "no reverse cell"; }
plainText "$narrow" | grep -q '^ *\^' && fail "a caret line on a terminal"
# Redirected: plain text, the caret under the changed cell.
plain=$("$vt" play "$copy" -- "$@" 2>&1)
case "$plain" in *"$esc"*) fail "escape sequences in redirected output" ;; esac
printf '%s\n' "$plain" | grep -q '^                    \^$' || { printf '%s\n' "$plain"; fail "no caret line when redirected"; }
# NO_COLOR turns the colour off on a terminal too.
cmd="NO_COLOR=1 $cmd"
nocolour=$(plainText "$(pane 120)")
printf '%s\n' "$nocolour" | grep -q '^ *\^' || { printf '%s\n' "$nocolour"; fail "NO_COLOR: no caret line"; }
exit 0
