#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# F1 pressed while a window titled as the game is in front sends the F1 script to the server, both
# held and as a short tap; pressed while Keldrin's own window is in front, it sends nothing.
# Runs inside scripts/with-desktop; KELDRIN_BIN is the program under test.
set -euo pipefail

PY=/usr/bin/python3 # the system's, which has the accessibility bindings
GAME="Medal of Honor Allied Assault"
LINE="say f1 from the game"
. "$(dirname "$0")/common.sh" hotkeys
on_failure() {
    echo "--- received by the server:"
    tr '\377' '#' <"$T/received"
}
received() { grep -a -c -F -- "$1" "$T/received" || true; }
sent_at_least() { [ "$(received "$LINE")" -ge "$1" ]; }
for tool in xdotool xmessage; do command -v $tool >/dev/null || fail "$tool is missing; run scripts/setup"; done
$PY -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing; run scripts/setup"

# The server: records every datagram and answers each with an empty reply, so the queue moves on.
touch "$T/received"
$PY - "$T" <<'PYEOF' &
import os, socket, sys
work = sys.argv[1]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
with open(os.path.join(work, "port.tmp"), "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
log = open(os.path.join(work, "received"), "ab", buffering=0)
while True:
    data, peer = s.recvfrom(65535)
    log.write(data + b"\n")
    s.sendto(b"\xff\xff\xff\xff\x01print\n", peer)
PYEOF
SERVERPID=$!
AT_EXIT+=('kill "$SERVERPID"')
until_ok 50 "the server tells its port" test -s "$T/port"
PORT=$(cat "$T/port")

# The program from a folder of its own, so that its settings and list files stay in there.
mkdir "$T/app"
cp "$KELDRIN_BIN" "$T/app/keldrin"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb start_keldrin "$T/app/keldrin"
KWIN=$(keldrin_window)
xdotool windowactivate --sync "$KWIN"

# As a user would: the F1 line typed into its box and entered, server and password filled in.
at() { timeout 20 $PY - "$@" <<'PYEOF'
import sys, time, pyatspi

def find(node, name, depth=0):
    if node is None or depth > 8:
        return None
    if node.name == name:
        return node
    for i in range(node.childCount):
        hit = find(node.getChildAtIndex(i), name, depth + 1)
        if hit is not None:
            return hit
    return None

def widget(name):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "keldrin":
                hit = find(app, name)
                if hit is not None:
                    return hit
        time.sleep(0.1)
    sys.exit("no widget named " + name)

def press(name):
    action = widget(name).queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)

command = sys.argv[1]
if command == "set":
    widget(sys.argv[2]).queryEditableText().setTextContents(sys.argv[3])
elif command == "focus":
    widget(sys.argv[2]).queryComponent().grabFocus()
elif command == "press":
    press(sys.argv[2])
elif command == "items":
    node = widget(sys.argv[2])
    print("\n".join(node.getChildAtIndex(i).name for i in range(node.childCount)))
elif command == "text":
    t = widget(sys.argv[2]).queryText()
    print(t.getText(0, t.characterCount))
PYEOF
}
at set "Server address" "127.0.0.1:$PORT"
at set "Rcon password" "secret"
at set "F1 script line" "$LINE"
xdotool windowactivate --sync "$KWIN"
at focus "F1 script line"
sleep 0.3
xdotool key Return
f1_listed() { [ "$(at items 'F1 script')" = "$LINE" ]; }
until_ok 50 "the line is in the F1 list" f1_listed
[ -z "$(at text 'F1 script line')" ] || fail "the F1 box was not emptied by Enter"
at press "Go"
# Go's four start-up queries, the last of them "status", each answered before the next is sent.
until_ok 100 "the start-up queries reached the server" grep -a -q ' status$' "$T/received"
sleep 1.2

echo "F1 held with Keldrin's own window in front"
xdotool windowactivate --sync "$KWIN"
xdotool keydown F1; sleep 0.3; xdotool keyup F1
sleep 2
[ "$(received "$LINE")" = 0 ] || fail "F1 in Keldrin's own window sent the script"

echo "F1 held with the game's window in front"
xmessage -name game -title "$GAME" "playing" >/dev/null 2>&1 &
GAMEPID=$!
AT_EXIT+=('kill "$GAMEPID"')
GWIN=$(timeout 20 xdotool search --sync --onlyvisible --name "^$GAME\$" | head -1) || fail "no game window"
xdotool windowactivate --sync "$GWIN"
xdotool keydown F1; sleep 0.3; xdotool keyup F1
until_ok 50 "the F1 script reached the server" sent_at_least 1
grep -a -q -F -- "\"secret\" $LINE" "$T/received" || fail "the F1 line did not go out as an rcon command"

echo "F1 tapped in the game after the cool-down"
sleep 32 # more than 30 scheduler ticks since the script ran
[ "$(received "$LINE")" = 1 ] || fail "the F1 script went out more than once"
xdotool windowactivate --sync "$GWIN"
xdotool key F1
until_ok 30 "the tapped F1 script reached the server" sent_at_least 2
echo "PASS (${SECONDS}s)"
