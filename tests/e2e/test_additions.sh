#!/usr/bin/env bash
# The additions through the real window against the simulated server: the connection's state line
# through a wrong and a right password, the raw command box's history across a restart, and a saved
# server chosen after a restart (its password in the credential store, never in a file).
# Runs inside scripts/with-desktop (D-Bus session, unlocked keyring, accessibility bus, openbox).
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

SIM="$KELDRIN_BINARY_DIR/tools/simserver/keldrin-simserver"
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
RCON=Rc0n-e2e-addit1ons
T=$(mktemp -d /tmp/keldrin-e2e-additions.XXXXXX)
PID=
SIMPID=
cleanup() {
    if [ -n "$PID" ]; then kill -9 "$PID" 2>/dev/null || true; fi
    if [ -n "$SIMPID" ]; then kill "$SIMPID" 2>/dev/null || true; fi
    rm -rf "$T"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$T/log" ] && sed 's/^/keldrin: /' "$T/log" >&2
    exit 1
}
start() {
    "$T/keldrin" >>"$T/log" 2>&1 &
    PID=$!
}
stop() {
    local rc=0
    kill -TERM "$PID"
    wait "$PID" || rc=$?
    PID=
    [ "$rc" = 0 ] || fail "keldrin ended with $rc after SIGTERM"
}
state() { "${UI[@]}" wait-describe "Connection state" "$1" || fail "the state line never said '$1'"; }
stored() {
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.SearchItems dict:string:string:"user","$1","server","keldrin" |
        grep -c 'object path' || true
}
# Typed as a user types: the window in front, the box focused, real key events.
# A click in the raw command box, at its place in the window (Form1.ui: x 4, y 304, 401 x 22).
click_raw() {
    xdotool windowactivate --sync "$WID"
    xdotool mousemove --window "$WID" 200 315 click 1
    sleep 0.2
}
# A click on the saved servers' button beside the server box (Form1.ui: x 126, y 8, 18 x 22).
open_saved_servers() {
    xdotool windowactivate --sync "$WID"
    xdotool mousemove --window "$WID" 135 19 click 1
    sleep 0.5
}
type_line() {
    click_raw
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$1"
    xdotool key Return
}

"$SIM" --port 0 --password "$RCON" >"$T/sim.out" 2>"$T/sim.log" &
SIMPID=$!
for _ in $(seq 50); do
    PORT=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$T/sim.out")
    [ -n "$PORT" ] && break
    sleep 0.1
done
[ -n "$PORT" ] || fail "the simulated server did not start"

cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start
state "Not connected"
WID=$(xdotool search --sync --onlyvisible --name '^Keldrin 3\.2' | head -1)
[ -n "$WID" ] || fail "the window never showed"

# 1. The state line, through a wrong password and then the right one.
"${UI[@]}" set "Server address=127.0.0.1:$PORT" "Rcon password=wrong-one" || fail "could not type into the window"
"${UI[@]}" press Go
state "The server refused the rcon password"
"${UI[@]}" set "Rcon password=$RCON"
"${UI[@]}" press Go
state "127.0.0.1:$PORT is answering"

# 2. History of the raw command box.
type_line "sv_maxclients"
type_line "rconpassword $RCON"
type_line "status"
xdotool key Up
got=$("${UI[@]}" get "Raw command")
[ "$got" = "rconpassword $RCON" ] || fail "up did not step back: the box shows [$got]"
xdotool key Up
[ "$("${UI[@]}" get "Raw command")" = "sv_maxclients" ] || fail "up did not step back twice"

# 3. Remember the server, then type something else into the boxes.
open_saved_servers
xdotool key Down Return # the first item that can be chosen: "Remember this server..."
sleep 0.3
xdotool type --delay 20 "Home"
xdotool key Return
stop

[ "$(cat "$T/RawCommandHistory.txt")" = $'sv_maxclients\r\nstatus\r' ] ||
    fail "RawCommandHistory.txt: $(od -c "$T/RawCommandHistory.txt")"
[ "$(cat "$T/SavedServers.txt")" = $'Home\t127.0.0.1:'"$PORT"$'\twatch\r' ] ||
    fail "SavedServers.txt: $(od -c "$T/SavedServers.txt")"
if grep -rl "$RCON" "$T" --exclude=keldrin --exclude=log --exclude='sim.*'; then fail "a password was written to a file"; fi
[ "$(stored "SavedServer Home")" = 1 ] || fail "the saved server's password is not in the credential store"

start
state "Not connected"
"${UI[@]}" set "Server address=elsewhere:1" "Rcon password=nothing"
WID=$(xdotool search --sync --onlyvisible --name '^Keldrin 3\.2' | head -1)
open_saved_servers
xdotool key Down Return # the first saved server
sleep 0.3
[ "$("${UI[@]}" get "Server address")" = "127.0.0.1:$PORT" ] || fail "choosing the saved server did not fill the box"
"${UI[@]}" press Go
state "127.0.0.1:$PORT is answering"
click_raw
xdotool key Up
[ "$("${UI[@]}" get "Raw command")" = "status" ] || fail "the history did not survive the restart"
stop
echo "PASS: state line, history and saved servers through the real window"
