# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The smoke test of a Keldrin folder under Wine, shared by the zip's and the installer's tests.
# Sourced; the caller sets SIM and STANDIN (the simulated server built for Linux, the stand-in game
# window built for Windows) and NAME (its name in messages), then calls smoke_setup once and
# smoke_app DIR for the folder that holds keldrin.exe.
# smoke_app: the administrator types the rcon password and presses Go; the simulated server must
# accept the requests, so every byte of them was right. F1 is held in a stand-in for the game's
# window (another Wine program titled as the game): GetAsyncKeyState and the foreground window's
# title must send the F1 script. Closing the window saves kr3.ini beside keldrin.exe (without the
# password) and the password in Credential Manager under Keldrin's own name.
unset WINEPATH WINEQT_PLUGIN_PATH
export WINEDEBUG=-all
# Wine takes the ANSI code page from the locale's name, and the encoding of Unix file names from the
# locale itself: a locale that is not installed leaves it with ASCII, and it cannot even start a
# program from a folder with other letters in its name. smoke_setup makes the locale exist.
wine() { LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 command wine "$@"; }

smoke_setup() {
    T=$(mktemp -d /tmp/keldrin-zip.XXXXXX)
    SIMPID=
    KPID=
    GPID=
    cleanup() {
        [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
        [ -n "$KPID" ] && kill "$KPID" 2>/dev/null
        [ -n "$SIMPID" ] && kill "$SIMPID" 2>/dev/null
        wineserver -k 2>/dev/null || true
        rm -rf "$T"
    }
    trap cleanup EXIT
    fail() {
        echo "$NAME: FAIL: $*" >&2
        [ -f "$T/sim.log" ] && sed 's/^/simserver: /' "$T/sim.log" >&2
        [ -f "$T/keldrin.log" ] && sed 's/^/keldrin: /' "$T/keldrin.log" >&2
        exit 1
    }

    # ru_RU.UTF-8 from the system when it is installed, else compiled into the test's folder from the
    # locales package's sources: nothing on the system changes.
    if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\{0,1\}8'; then
        command -v localedef >/dev/null || fail "localedef is missing (Debian's locales package)"
        mkdir -p "$T/locales"
        localedef -i ru_RU -f UTF-8 "$T/locales/ru_RU.UTF-8" 2>"$T/localedef.log" ||
            [ -f "$T/locales/ru_RU.UTF-8/LC_CTYPE" ] || fail "could not make ru_RU.UTF-8: $(cat "$T/localedef.log")"
        export LOCPATH="$T/locales"
    fi
    [ "$(LC_ALL=ru_RU.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] || fail "the locale ru_RU.UTF-8 does not work"

    # A Windows of its own, as on a machine where Keldrin never ran: nothing in Credential Manager.
    export WINEPREFIX="$T/wineprefix"
    wineboot -i >/dev/null 2>&1
}

# The first window whose title matches, within a minute. A search asked once and left to wait can die
# of an X error when Wine destroys one of its windows while the search walks the tree.
window_named() {
    local found
    for _ in $(seq 120); do
        found=$(xdotool search --name "$1" 2>/dev/null | head -1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.5
    done
    return 1
}

# The Credential Manager entries of Keldrin's copies, one name a line.
credential_entries() {
    wine reg query 'HKCU\Software\Wine\Credential Manager' 2>/dev/null | tr -d '\r' |
        grep -Eio 'keldrin/[0-9a-f]{8}/RconPassword' | sort -u || true
}

smoke_app() {
    local DIR=$1 entries_before
    entries_before=$(credential_entries)
    PASSWORD=s3cret-zip
    "$SIM" --port 0 --password "$PASSWORD" --players 6 --seed 3 --verbose >"$T/sim.out" 2>"$T/sim.log" &
    SIMPID=$!
    for _ in $(seq 150); do
        grep -q '^listening on' "$T/sim.out" 2>/dev/null && break
        sleep 0.2
    done
    PORT=$(tr -d '\r' <"$T/sim.out" | sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p')
    [ -n "$PORT" ] || fail "the simulated server did not start"

    printf '[Main]\r\nServer=127.0.0.1:%s\r\n' "$PORT" >"$DIR/kr3.ini"
    printf 'say zip-hotkey\r\n' >"$DIR/F1.txt"
    (cd "$DIR" && exec env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 wine ./keldrin.exe) >"$T/keldrin.log" 2>&1 &
    KPID=$!
    W=$(window_named '^Keldrin 3\.2 - Tolvane$') || fail "no window appeared"
    xdotool windowactivate --sync "$W" 2>/dev/null || true
    sleep 1
    # The password box and Go, at their places in the window.
    xdotool mousemove --window "$W" 74 45 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 40 "$PASSWORD"
    xdotool mousemove --window "$W" 168 19 click 1
    for _ in $(seq 150); do
        grep -q ' status$' "$T/sim.log" && break
        sleep 0.2
    done
    grep -q ' status$' "$T/sim.log" || fail "the server accepted no request"
    grep -q 'not an rcon request\|wrong password' "$T/sim.log" && fail "the server refused a request"

    echo "$NAME: F1 held in the stand-in game window" >&2
    # exec: the pid is the stand-in's own, so that killing it ends it; a shell around it would die
    # alone and leave it running, and the installer's wait for the Wine server would never end.
    (exec env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 wine "$STANDIN") >/dev/null 2>&1 &
    GPID=$!
    G=$(window_named '^Medal of Honor Allied Assault$') || fail "no stand-in window"
    xdotool windowactivate --sync "$G" 2>/dev/null || true
    # Wine delivers no foreground event for another program's window: Keldrin's once-a-second look at
    # the window in front is what starts the key poll here (on Windows the event does, at once).
    sleep 1.5
    xdotool keydown F1
    sleep 0.4
    xdotool keyup F1
    for _ in $(seq 50); do
        grep -q ' say zip-hotkey$' "$T/sim.log" && break
        sleep 0.2
    done
    grep -q ' say zip-hotkey$' "$T/sim.log" || fail "F1 in the game's window did not send the F1 script"
    kill "$GPID" 2>/dev/null || true
    GPID=

    # Closed as a user closes it: the window manager asks the window to close (Wine: WM_CLOSE).
    xdotool windowactivate --sync "$W" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq 100); do
        kill -0 "$KPID" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$KPID" 2>/dev/null && fail "keldrin.exe did not close"
    KPID=
    grep -q "^Server=127.0.0.1:$PORT" "$DIR/kr3.ini" || fail "kr3.ini was not kept"
    grep -qa "$PASSWORD" "$DIR"/*.ini "$DIR"/*.txt 2>/dev/null && fail "the password is in a file"
    # A copy's entries are named after its folder: one more entry, whatever copies ran before.
    [ -n "$(comm -13 <(printf '%s\n' "$entries_before") <(credential_entries))" ] ||
        fail "no Credential Manager entry named keldrin/<this folder>/RconPassword"
    kill "$SIMPID" 2>/dev/null || true
    SIMPID=
}
