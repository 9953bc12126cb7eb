#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Settings typed into the real window survive SIGTERM and a restart: kr3.ini and the list files hold
# them, the credential store holds the passwords, and no password is in any file. Runs inside
# scripts/with-desktop (D-Bus session, unlocked keyring, accessibility bus).
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"

ATSPI=(/usr/bin/python3 "$(dirname "$0")/settings_atspi.py")
. "$(dirname "$0")/common.sh" settings
has_line() { grep -qx "$1"$'\r' "$T/$2" || fail "$2 lacks the line '$1'"; }

# The program keeps its files beside itself: a copy in a folder of its own.
cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# A plain password left in the file by hand, and lists as an old editor wrote them.
printf '[Main]\r\nMatchPassword=match-secret\r\n' >"$T/kr3.ini"
printf 'say one\rsay two' >"$T/F1.txt"
printf '10.1.1.1\r\n' >"$T/BAN.txt"

start_keldrin
"${ATSPI[@]}" set "Server address=127.0.0.1:12203" "Rcon password=rcon-secret" "Ping limit (bar)=250" ||
    fail "could not type into the window"
stop_keldrin

has_line "Server=127.0.0.1:12203" kr3.ini
has_line "VScroll4=250" kr3.ini
has_line "RconPassword=" kr3.ini
has_line "MatchPassword=" kr3.ini
if grep -rl secret "$T" --exclude=keldrin --exclude=log; then fail "a password was written to a file"; fi
[ "$(stored RconPassword)" = 1 ] || fail "the rcon password is not in the credential store"
[ "$(stored MatchPassword)" = 1 ] || fail "the match password was not moved into the credential store"
[ "$(cat "$T/F1.txt")" = $'say one\r\nsay two\r' ] || fail "F1.txt: $(od -c "$T/F1.txt")"
[ "$(cat "$T/BAN.txt")" = $'10.1.1.1\r' ] || fail "BAN.txt: $(od -c "$T/BAN.txt")"

start_keldrin
got=$("${ATSPI[@]}" get "Server address" "Ping limit (bar)") || fail "could not read the window"
[ "$got" = $'Server address=127.0.0.1:12203\nPing limit (bar)=250' ] || fail "after the restart: $got"
stop_keldrin
# Had the password boxes come up empty, this save would have removed the entries.
[ "$(stored RconPassword)" = 1 ] || fail "the rcon password did not survive the restart"
[ "$(stored MatchPassword)" = 1 ] || fail "the match password did not survive the restart"
echo "PASS: settings survive SIGTERM and a restart"
