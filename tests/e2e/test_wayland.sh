#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# On a Wayland desktop (Weston) that has XWayland, Keldrin opens its window on the X display, and F1
# held in the game (an X11 window there) sends the F1 script to the server. Started on the same
# desktop without an X display, it says once that in-game scripts need X11.
# Runs inside scripts/with-desktop. Weston runs as a window on its X server: Weston's headless
# backend has no seat, so nothing on it is ever activated and no window would be in front.
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

. "$(dirname "$0")/common.sh" wayland
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
GAME="Medal of Honor Allied Assault"
LINE="say f1 from the game"
RCON=Rc0n-e2e-wayl4nd
on_failure() {
    [ -s "$T/weston.log" ] && tail -n 20 "$T/weston.log" | sed 's/^/weston: /'
}
skip() {
    echo "wayland: SKIP: $*"
    exit 77
}
for tool in weston Xwayland xdotool xmessage qtpaths6; do
    command -v $tool >/dev/null || skip "needs $tool (scripts/setup installs it)"
done
# Without Qt's Wayland plugin Keldrin starts on X11 whatever it chooses, and this would prove nothing.
ls "$(qtpaths6 -query QT_INSTALL_PLUGINS)"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
    skip "needs Qt's Wayland plugin (qt6-wayland; scripts/setup installs it)"

# XWayland's socket goes there; a desktop's boot makes the folder, a bare machine may lack it.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
SOCKET="keldrin-e2e-wayland-$$"
weston --backend=x11-backend.so --use-pixman --xwayland --no-config --socket="$SOCKET" \
    --width=1024 --height=768 --log="$T/weston.log" >/dev/null 2>&1 &
WESTONPID=$!
AT_EXIT+=('kill "$WESTONPID"')
xwayland() { sed -n 's/.*xserver listening on display \(:[0-9]*\)$/\1/p' "$T/weston.log"; }
xwayland_listens() { [ -n "$(xwayland)" ]; }
until_ok 100 "Weston's XWayland listens" xwayland_listens

# A Wayland log-in's session, with the choice of platform left to the program and to Qt.
XWAYLAND=$(xwayland)
export DISPLAY=$XWAYLAND WAYLAND_DISPLAY=$SOCKET XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORM XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP

start_simserver --password "$RCON" --verbose
cp "$KELDRIN_BIN" "$T/keldrin"
printf '%s\r\n' "$LINE" >"$T/F1.txt"

echo "with XWayland"
start_keldrin
WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$PID" --name '^Keldrin 3\.2' | head -1) || true
[ -n "$WID" ] || fail "Keldrin's window is not on the X display: it opened as a Wayland client"
"${UI[@]}" wait-text "F1 script" "$LINE" || fail "the F1 list was not read"
"${UI[@]}" set "Server address=127.0.0.1:$PORT" "Rcon password=$RCON" || fail "could not type into the window"
"${UI[@]}" press Go
"${UI[@]}" wait-describe "Connection state" "127.0.0.1:$PORT is answering" || fail "the server never answered"

# Weston puts a window that just opened in front.
xmessage -name game -title "$GAME" "playing" >/dev/null 2>&1 &
GAMEPID=$!
AT_EXIT+=('kill "$GAMEPID"')
GWIN=$(timeout 20 xdotool search --sync --onlyvisible --name "^$GAME\$" | head -1) || fail "no game window"
game_in_front() { [ "$(xdotool getactivewindow)" = "$GWIN" ]; }
until_ok 50 "the game's window is in front" game_in_front
xdotool keydown F1
sleep 0.3
xdotool keyup F1
until_ok 50 "the F1 script reached the server" grep -q -F -- " $LINE" "$T/sim.log"
stop_keldrin

echo "without an X display"
start_keldrin env -u DISPLAY "$T/keldrin"
"${UI[@]}" wait-shown "In-game scripts need X11" || fail "no notice that in-game scripts need X11"
stop_keldrin
echo "PASS (${SECONDS}s)"
