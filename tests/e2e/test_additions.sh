#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The additions through the real window against the simulated server: the connection's state line
# through a wrong and a right password, the raw command box's history across a restart, and a saved
# server chosen after a restart (its password in the credential store, never in a file).
# Runs inside scripts/with-desktop (D-Bus session, unlocked keyring, accessibility bus, openbox).
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

. "$(dirname "$0")/common.sh" additions
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
RCON=Rc0n-e2e-addit1ons
state() { "${UI[@]}" wait-describe "Connection state" "$1" || fail "the state line never said '$1'"; }
# Typed as a user types: the window in front, the box focused, real key events.
# A click in the raw command box, at its place in the window (Form1Window.ui: x 4, y 304, 401 x 22).
click_raw() {
    xdotool windowactivate --sync "$WID"
    xdotool mousemove --window "$WID" 200 315 click 1
    sleep 0.2
}
# A click on the saved servers' button beside the server box (Form1Window.ui: x 126, y 8, 18 x 22).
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

start_simserver --password "$RCON"

cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_keldrin
state "Not connected"
WID=$(keldrin_window)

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
stop_keldrin

[ "$(cat "$T/RawCommandHistory.txt")" = $'sv_maxclients\r\nstatus\r' ] ||
    fail "RawCommandHistory.txt: $(od -c "$T/RawCommandHistory.txt")"
[ "$(cat "$T/SavedServers.txt")" = $'\xEF\xBB\xBFHome\t127.0.0.1:'"$PORT"$'\twatch\r' ] ||
    fail "SavedServers.txt: $(od -c "$T/SavedServers.txt")"
if grep -rl "$RCON" "$T" --exclude=keldrin --exclude=log --exclude='sim.*'; then fail "a password was written to a file"; fi
[ "$(stored "SavedServer Home")" = 1 ] || fail "the saved server's password is not in the credential store"

start_keldrin
state "Not connected"
"${UI[@]}" set "Server address=elsewhere:1" "Rcon password=nothing"
WID=$(keldrin_window)
open_saved_servers
xdotool key Down Return # the first saved server
sleep 0.3
[ "$("${UI[@]}" get "Server address")" = "127.0.0.1:$PORT" ] || fail "choosing the saved server did not fill the box"
"${UI[@]}" press Go
state "127.0.0.1:$PORT is answering"
click_raw
xdotool key Up
[ "$("${UI[@]}" get "Raw command")" = "status" ] || fail "the history did not survive the restart"
stop_keldrin
echo "PASS: state line, history and saved servers through the real window"
