# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Watched servers through the real program and the real credential store, against three simulated
# game servers: two remembered through the saved servers' menu are watched without Go, the banned
# player on one of them is kicked and the Servers panel's log says so, a line sent to all reaches
# each once, and after a restart the marks and the passwords bring the watch back by themselves.
# Runs inside scripts/with-desktop (D-Bus session, unlocked keyring, accessibility bus, openbox).
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

. "$(dirname "$0")/common.sh" servers
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
RCON=Rc0n-e2e-serv3rs

# sim NAME OPTION...: one more simulated server on a free port, every request it runs in $T/NAME.log;
# sets PORT.
sim() {
    local name=$1 pid
    shift
    "$KELDRIN_BINARY_DIR/tools/simserver/keldrin-simserver" --port 0 --password "$RCON" --verbose "$@" \
        >"$T/$name.out" 2>"$T/$name.log" &
    pid=$!
    AT_EXIT+=("kill $pid")
    listening_port "$T/$name.out"
}
on_failure() { for f in "$T"/alpha.log "$T"/beta.log; do [ -s "$f" ] && tail -n 5 "$f" | sed "s|^|$(basename "$f"): |"; done; }
ran() { grep -c -- "$2" "$T/$1.log" || true; } # NAME TEXT: how many requests of the server held TEXT

# The simulated servers' slot 3 plays from 10.0.0.7: alpha has it, beta (three players) does not.
sim alpha --players 12
ALPHA=$PORT
sim beta --players 3 --seed 2
BETA=$PORT
sim gamma --players 3 --seed 3
GAMMA=$PORT
printf '10.0.0.7\r\n' >"$T/BAN.txt"

cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_keldrin
WID=$(keldrin_window)

# remember NAME PORT COUNT: the server into the boxes, then "Remember this server..." from the
# saved servers' menu (past the COUNT servers it lists), watched as the panel's box says by default.
remember() {
    "${UI[@]}" set "Server address=127.0.0.1:$2" "Rcon password=$RCON" || fail "could not type into the window"
    xdotool windowactivate --sync "$WID"
    xdotool mousemove --window "$WID" 135 19 click 1 # the "..." button beside the server box
    sleep 0.5
    for _ in $(seq $(($3 + 1))); do xdotool key Down; done
    xdotool key Return
    sleep 0.5
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 0.3
}
remember alpha "$ALPHA" 0
remember beta "$BETA" 1
"${UI[@]}" press "Expand or fold the window"

# Watched without Go: the banned player is kicked on alpha, and only there.
"${UI[@]}" wait-text "Servers log" "[alpha] kicked 10.0.0.7 (banned)" || fail "the kick on alpha was not logged"
"${UI[@]}" wait-text "Watched and saved servers" "answering" || fail "no watched server shows as answering"
[ "$(ran alpha 'clientkick 3')" = 1 ] || fail "alpha ran clientkick 3 $(ran alpha 'clientkick 3') times"
[ "$(ran beta clientkick)" = 0 ] || fail "beta was sent a kick"
[ "$(ran gamma status)" = 0 ] || fail "gamma, never saved, was polled"

# A line for all, typed into the raw command box with its box ticked.
"${UI[@]}" press "Send to all watched servers" "Raw command"
xdotool windowactivate --sync "$WID"
xdotool mousemove --window "$WID" 200 315 click 1 # the raw command box
xdotool type --delay 20 "say hello all"
xdotool key Return
"${UI[@]}" wait-text "Servers log" "[beta] say hello all: console: hello all" || fail "beta's reply was not logged"
"${UI[@]}" wait-text "Servers log" "[alpha] say hello all: console: hello all" || fail "alpha's reply was not logged"
sleep 3
[ "$(ran alpha 'say hello all')" = 1 ] || fail "alpha ran the line $(ran alpha 'say hello all') times"
[ "$(ran beta 'say hello all')" = 1 ] || fail "beta ran the line $(ran beta 'say hello all') times"
stop_keldrin

[ "$(cat "$T/SavedServers.txt")" = $'\xEF\xBB\xBFalpha\t127.0.0.1:'"$ALPHA"$'\twatch\r\nbeta\t127.0.0.1:'"$BETA"$'\twatch\r' ] ||
    fail "SavedServers.txt: $(od -c "$T/SavedServers.txt")"
if grep -rl "$RCON" "$T" --exclude=keldrin --exclude=log --exclude='*.log' --exclude='*.out'; then
    fail "a password was written to a file"
fi

# After a restart the watch comes back from the file's marks and the store's passwords, without Go.
polls_before=$(ran beta 'status')
start_keldrin
WID=$(keldrin_window)
polled_again() { [ "$(ran beta status)" -gt "$polls_before" ]; }
until_ok 300 "beta is polled again" polled_again
"${UI[@]}" press "Expand or fold the window"
"${UI[@]}" wait-text "Watched and saved servers" "answering" || fail "no watched server answers after the restart"
stop_keldrin
echo "PASS: watched servers through the real window, their log, a line for all and a restart"
