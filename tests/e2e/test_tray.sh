#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The notification-area round trip of the real program under a headless desktop with a tray host:
# minimising hides the window behind a tray icon; a single click does nothing; a double-click, or
# "Show" in the icon's menu, brings the window back in the view it had, and the icon goes away;
# "Quit" there ends the program with its settings saved.
set -euo pipefail

: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
for tool in xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "test_tray: '$tool' is missing; run scripts/setup" >&2; exit 1; }
done

. "$(dirname "$0")/common.sh" tray

map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
is_viewable() { [ "$(map_state "$1")" = IsViewable ]; }
is_hidden() { [ "$(map_state "$1")" != IsViewable ] && ! xprop -id "$1" WM_STATE | grep -q "window state"; }
width_of() { xwininfo -id "$1" | awk '/^ *Width:/ {print $2}'; }

# The tray icon is a small window of ours, mapped and embedded in the tray host; the main window,
# the About window and pop-up menus carry the same class name but not that size.
tray_icon() {
    local w geometry
    for w in $(xdotool search --onlyvisible --classname keldrin 2>/dev/null); do
        [ "$w" = "$MAIN" ] && continue
        geometry=$(xwininfo -id "$w" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
        read -r iw ih <<<"$geometry"
        if [ "$iw" -le 64 ] && [ "$ih" -le 64 ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
no_tray_icon() { ! tray_icon; }

# A program-folder of its own, so that the settings files it writes stay out of the build tree.
cp "$KELDRIN_BIN" "$T/keldrin"
start_keldrin
MAIN=$(keldrin_window)
COMPACT=$(width_of "$MAIN")

# Expand the view with Command3, the tall button at the right edge of the left column.
xdotool mousemove --window "$MAIN" 384 40 click 1
until_ok 50 "the window is expanded" sh -c "[ \$(xwininfo -id $MAIN | awk '/^ *Width:/ {print \$2}') -gt $COMPACT ]"
EXPANDED=$(width_of "$MAIN")

minimise_to_tray() {
    xdotool windowminimize "$MAIN"
    until_ok 100 "the window is hidden after minimising" is_hidden "$MAIN"
    until_ok 100 "the tray icon shows" tray_icon
    ICON=$(tray_icon)
}

back_in_its_view() { # HOW
    until_ok 100 "the window is back after $1" is_viewable "$MAIN"
    until_ok 50 "the tray icon is gone after $1" no_tray_icon
    [ "$(width_of "$MAIN")" = "$EXPANDED" ] || fail "after $1 the window is $(width_of "$MAIN") wide, not $EXPANDED (expanded)"
    xprop -id "$MAIN" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "after $1 the window is still minimised"
    return 0
}

# 1. Minimise, a single click on the icon does nothing, a double-click restores.
minimise_to_tray
xdotool mousemove --window "$ICON" 11 11 click 1
sleep 1 # longer than a double-click interval: the single click has been handled
is_hidden "$MAIN" || fail "a single click on the tray icon brought the window back"
tray_icon >/dev/null || fail "a single click on the tray icon removed it"
xdotool mousemove --window "$ICON" 11 11 click --repeat 2 --delay 80 1
back_in_its_view "a double-click"

# 2. With the About window open, minimise again; a right click opens the menu, whose single item
#    "Show" restores the window, and the About window comes back with it.
xdotool mousemove --window "$MAIN" 270 40 click 1
ABOUT=$(keldrin_window "About Keldrin")
minimise_to_tray
xdotool mousemove --window "$ICON" 11 11 click 3
until_ok 50 "the tray menu opens" sh -c "xdotool search --onlyvisible --classname keldrin | grep -vx '$ICON' | grep -q ."
xdotool key --delay 100 Down Return
back_in_its_view "Show in the tray menu"
until_ok 50 "the About window is back with the main window" is_viewable "$ABOUT"

# 3. Minimised once more, "Quit", the menu's last item, ends the program as the window's close button
#    does: with 0, and with the settings saved.
rm -f "$T/kr3.ini"
minimise_to_tray
xdotool mousemove --window "$ICON" 11 11 click 3
until_ok 50 "the tray menu opens" sh -c "xdotool search --onlyvisible --classname keldrin | grep -vx '$ICON' | grep -q ."
xdotool key --delay 100 Up Return
ended() { ! kill -0 "$PID" 2>/dev/null; }
until_ok 100 "the program ends after Quit in the tray menu" ended
rc=0
wait "$PID" || rc=$?
PID=
[ "$rc" = 0 ] || fail "keldrin ended with $rc after Quit in the tray menu"
grep -q '^Server=' "$T/kr3.ini" || fail "Quit in the tray menu did not save the settings"

echo "test_tray: the window went to the tray and came back twice, in the expanded view ($EXPANDED px wide), and Quit there ended it with its settings saved"
