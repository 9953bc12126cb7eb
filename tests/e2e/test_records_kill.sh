#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# SIGKILL while the player records are written: the real program records the status tables of a
# simulated server with many players, some of them joining as it runs, and is killed at a random
# moment, several times over one database. Each time the database must pass SQLite's integrity check,
# and hold every table whose transaction had finished: the players there from the start were in every
# table, so they all count the same number of tables (a table is all in or all out), and at least one.
# Runs inside scripts/with-desktop.
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
ITERATIONS=${KELDRIN_RECORDS_KILLS:-3}

. "$(dirname "$0")/common.sh" records-kill
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
RCON=Rc0n-e2e-rec0rds
DB=$T/PlayerRecords.db
command -v sqlite3 >/dev/null || fail "the sqlite3 program is missing (scripts/setup installs it)"

joins=()
for s in $(seq 3 3 60); do joins+=(--join "late$s@$s"); done
start_simserver --password "$RCON" --maxclients 64 --players 40 --seed 5 "${joins[@]}"
cp "$KELDRIN_BIN" "$T/keldrin"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

sql() { sqlite3 -batch -noheader "$DB" "$1"; }
before=0
for i in $(seq 1 "$ITERATIONS"); do
    start_keldrin
    keldrin_window >/dev/null
    "${UI[@]}" set "Server address=127.0.0.1:$PORT" "Rcon password=$RCON" || fail "could not type into the window"
    "${UI[@]}" press Go
    # A table every ten seconds: killed after one or two of them, perhaps in the middle of the next.
    sleep "$((12 + RANDOM % 10)).$((RANDOM % 10))"
    kill -KILL "$PID"
    wait "$PID" 2>/dev/null || true
    PID=
    [ -f "$DB" ] || fail "no PlayerRecords.db beside kr3.ini"
    check=$(sql "PRAGMA integrity_check") || fail "sqlite3 could not open the database after the kill"
    [ "$check" = ok ] || fail "integrity check after kill $i: $check"
    records=$(sql "SELECT count(*) FROM players")
    # The 40 players of the start have been in every table, the same number each.
    counts=$(sql "SELECT count(*), min(tables), max(tables) FROM players WHERE name NOT LIKE 'late%'")
    IFS='|' read -r steady least most <<<"$counts"
    # (One of the simulated server's rows carries no address to record.)
    [ "$steady" -ge 35 ] || fail "kill $i: $steady records of the 40 players there from the start (of $records)"
    [ "$least" = "$most" ] || fail "kill $i: a table was recorded in part: tables seen $least to $most"
    [ "$least" -ge "$i" ] || fail "kill $i: only $least tables recorded after $i runs of a table or more"
    [ "$records" -ge "$before" ] || fail "kill $i: $records records, $before before: finished transactions were lost"
    before=$records
    echo "kill $i: integrity ok, $records records, $least tables each for the players there from the start"
done
echo "PASS: killed $ITERATIONS times while recording; the database stayed whole and kept every finished table"
