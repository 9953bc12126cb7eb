# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by the end-to-end scripts (sourced, not run): a fresh temporary folder T that goes away at
# the end with everything started in it, failing with the program's output, starting and stopping
# the program, the simulated game server, and waiting for a condition.
#   . "$(dirname "$0")/common.sh" NAME     (NAME goes into the folder's name and the messages)

E2E_NAME=$1
T=$(mktemp -d "/tmp/keldrin-e2e-$E2E_NAME.XXXXXX")
PID=     # the program under test
SIMPID=  # the simulated game server
AT_EXIT=() # more clean-up, as commands, run once the program has been stopped; the last added first

cleanup() {
    local i
    if [ -n "$PID" ]; then kill -9 "$PID" 2>/dev/null || true; fi
    if [ -n "$SIMPID" ]; then kill "$SIMPID" 2>/dev/null || true; fi
    for ((i = ${#AT_EXIT[@]} - 1; i >= 0; i--)); do eval "${AT_EXIT[i]}" || true; done
    chmod -R u+w "$T" 2>/dev/null || true
    rm -rf "$T"
}
trap cleanup EXIT

# What the program and the server said is shown with the failure; a script may add more in a
# function named on_failure.
fail() {
    echo "$E2E_NAME: FAIL: $*" >&2
    if declare -F on_failure >/dev/null; then on_failure >&2 || true; fi
    if [ -s "$T/log" ]; then tail -n 40 "$T/log" | sed 's/^/keldrin: /' >&2; fi
    if [ -s "$T/sim.log" ]; then tail -n 20 "$T/sim.log" | sed 's/^/simserver: /' >&2; fi
    exit 1
}

# until_ok TENTHS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after TENTHS tries.
until_ok() {
    local n=$1 what=$2
    shift 2
    for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "timed out waiting until $what"
}

# start_keldrin [COMMAND...]: starts the program (by default the copy in $T) with its output in $T/log.
start_keldrin() {
    [ $# -gt 0 ] || set -- "$T/keldrin"
    "$@" >>"$T/log" 2>&1 &
    PID=$!
}

# keldrin_window [TITLE]: the first visible window of the running program whose title starts with
# TITLE (by default the main window's), once it shows.
keldrin_window() {
    local win
    win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$PID" --name "^${1:-Keldrin 3\.2}" | head -1) || true
    [ -n "$win" ] || fail "the window '${1:-Keldrin 3.2}' never showed"
    echo "$win"
}

# stop_keldrin: SIGTERM, which saves everything; the program must then end with 0.
stop_keldrin() {
    local rc=0
    kill -TERM "$PID"
    wait "$PID" || rc=$?
    PID=
    [ "$rc" = 0 ] || fail "keldrin ended with $rc after SIGTERM"
}

# start_simserver [OPTION]...: the simulated game server on a free port of 127.0.0.1, its log in
# $T/sim.log; sets SIMPID and PORT.
start_simserver() {
    : "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"
    "$KELDRIN_BINARY_DIR/tools/simserver/keldrin-simserver" --port 0 "$@" >"$T/sim.out" 2>"$T/sim.log" &
    SIMPID=$!
    listening_port "$T/sim.out"
}

# listening_port FILE: waits until a simulated server's output FILE says where it listens; sets PORT.
listening_port() {
    PORT=
    for _ in $(seq 50); do
        PORT=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$1")
        [ -n "$PORT" ] && return 0
        sleep 0.1
    done
    fail "the simulated server did not start"
}

# stored KEY: how many entries the Secret Service holds for one key of the copy run from T. A copy's
# entries are named after its settings folder (here the program's own): the first 8 hex digits of
# the SHA-256 of its canonical path, a slash, then the key.
stored() {
    local copy
    copy=$(printf %s "$(realpath "$T")" | sha256sum | cut -c1-8)
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.SearchItems dict:string:string:"user","$copy/$1","server","keldrin" |
        grep -c 'object path' || true
}
