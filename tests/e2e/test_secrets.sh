#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# All four passwords typed into the real window and used against the simulated server (Go, Set,
# Lock): after SIGTERM none of them is in kr3.ini, the list files or anything Keldrin printed.
# Runs inside scripts/with-desktop (D-Bus session, unlocked keyring, accessibility bus).
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

. "$(dirname "$0")/common.sh" secrets
ATSPI=(/usr/bin/python3 "$(dirname "$0")/settings_atspi.py")
RCON=Rc0n-e2e-s3cret
JOIN=J0in-e2e-s3cret
PRIV=Pr1v-e2e-s3cret
MATCH=M4tch-e2e-s3cret
# Presses the push buttons named, in order, through the accessibility bus.
press() {
    /usr/bin/python3 - "$@" <<'EOF'
import sys, time
import pyatspi

def find(node, name):
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
        return node
    for i in range(node.childCount):
        hit = find(node.getChildAtIndex(i), name)
        if hit:
            return hit
    return None

desktop = pyatspi.Registry.getDesktop(0)
app = next(a for a in desktop if a is not None and a.name == "keldrin")
for name in sys.argv[1:]:
    button = find(app, name)
    if button is None:
        sys.exit("no button named %r" % name)
    button.queryAction().doAction(0)
    time.sleep(0.3)
EOF
}
# Waits up to 20 s until the simulated server logged a request ending in the given command.
await_request() {
    for _ in $(seq 100); do
        grep -q " $1\$" "$T/sim.log" && return 0
        sleep 0.2
    done
    fail "the server never received '$1'"
}

start_simserver --password "$RCON" --verbose

cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_keldrin
"${ATSPI[@]}" set "Server address=127.0.0.1:$PORT" "Rcon password=$RCON" "Password=$JOIN" \
    "Priv slot password=$PRIV" "Amount of private slots=2" "Match Password=$MATCH" ||
    fail "could not type into the window"
press Go || fail "could not press Go"
await_request status
press Set Lock || fail "could not press Set and Lock"
await_request "password $JOIN"
await_request "sv_privatepassword $PRIV"
await_request "password $MATCH"
grep -q "wrong password" "$T/sim.log" && fail "the rcon password did not reach the server as typed"

stop_keldrin

# The same search finds what was meant to be saved, so it does look into the files.
grep -rq -- "Server=127.0.0.1:$PORT" "$T" --exclude=keldrin --exclude='sim.*' || fail "kr3.ini lacks the server"
for secret in "$RCON" "$JOIN" "$PRIV" "$MATCH"; do
    if grep -rl -- "$secret" "$T" --exclude=keldrin --exclude='sim.*'; then
        fail "a password was written to the file(s) above or printed"
    fi
done
echo "PASS: four passwords used; none in kr3.ini, the list files or Keldrin's output ($(ls "$T" | wc -l) files checked)"
