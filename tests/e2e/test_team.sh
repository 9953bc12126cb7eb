#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Two copies of the real program, in two folders, share one team database on a PostgreSQL server that
# this script starts (Debian's postgresql, initdb and pg_ctl in a temporary folder, as nobody when run as
# root). Each is set up through its Team database window and the real credential store; copy B watches a
# simulated game server, copy A never talks to it. A ban added in A's ban box is enforced by B (the kick
# seen on the simulated server) within 30 s of its adding; a record B wrote is found by A's Player
# records window; the database stopped mid-run: both say it cannot be reached, and that it is back
# once it runs again. Runs inside scripts/with-desktop.
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build folder}"

. "$(dirname "$0")/common.sh" team
UI=(/usr/bin/python3 "$(dirname "$0")/window_atspi.py")
RCON=Rc0n-e2e-t3am
TEAMPW="Te4m e2e pw"

bindir=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -type d -name bin 2>/dev/null | sort -V | tail -1)
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] || fail "no PostgreSQL server here (scripts/setup installs Debian's postgresql)"

# The server, its folder (outside T, which only we may enter) owned by whoever runs it.
PG=$(mktemp -d /tmp/keldrin-e2e-pg.XXXXXX)
AT_EXIT+=("rm -rf '$PG'")
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$PG"
    as_server=(runuser -u nobody --)
fi
pg() { (cd "$PG" && "${as_server[@]}" env LC_ALL=C "$@"); }
pg_start() { pg "$bindir/pg_ctl" -D "$PG/data" -l "$PG/server.log" -o "-p $PGPORT -k $PG -c listen_addresses=127.0.0.1 -c fsync=off" -w -t 60 start >/dev/null; }
pg_stop() { pg "$bindir/pg_ctl" -D "$PG/data" -m fast -w -t 60 stop >/dev/null; }
psql_super() { pg "$bindir/psql" -h "$PG" -p "$PGPORT" -U postgres -d "${2:-keldrin}" -tAq -v ON_ERROR_STOP=1 -c "$1"; }
pg "$bindir/initdb" -D "$PG/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --no-locale --no-sync >"$T/initdb.log" 2>&1 ||
    fail "initdb: $(tail -5 "$T/initdb.log")"
AT_EXIT+=("pg_stop")
PGPORT=
for _ in 1 2 3 4 5 6 7 8; do
    PGPORT=$((20000 + RANDOM % 20000))
    pg_start 2>/dev/null && break
    PGPORT=
done
[ -n "$PGPORT" ] || fail "the PostgreSQL server did not start: $(tail -5 "$PG/server.log")"
psql_super "CREATE ROLE clan LOGIN PASSWORD '$TEAMPW'" postgres
psql_super "CREATE DATABASE keldrin OWNER clan" postgres
CONNINFO="host=127.0.0.1 port=$PGPORT dbname=keldrin user=clan connect_timeout=5"
on_failure() {
    tail -n 10 "$PG/server.log" | sed 's/^/postgres: /'
    for f in "$T"/A/log "$T"/B/log; do [ -s "$f" ] && tail -n 10 "$f" | sed "s|^|$f: |"; done
}

# The simulated server: slot 3 plays from 10.0.0.7.
"$KELDRIN_BINARY_DIR/tools/simserver/keldrin-simserver" --port 0 --password "$RCON" --verbose --players 12 \
    >"$T/sim.out" 2>"$T/sim.log" &
SIMPID=$!
listening_port "$T/sim.out"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
declare -A PIDS
# copy NAME: starts the copy of that folder (its settings beside it); KELDRIN_ATSPI_PID then names it.
copy() {
    mkdir -p "$T/$1"
    [ -x "$T/$1/keldrin" ] || cp "$KELDRIN_BIN" "$T/$1/keldrin"
    "$T/$1/keldrin" >>"$T/$1/log" 2>&1 &
    PIDS[$1]=$!
    AT_EXIT+=("kill -9 ${PIDS[$1]} 2>/dev/null")
    PID=${PIDS[$1]}
    keldrin_window >/dev/null
    PID=
}
as() { KELDRIN_ATSPI_PID=${PIDS[$1]} "${UI[@]}" "${@:2}"; }

# Each copy is set up through its Team database window: Test, then Save.
for c in A B; do
    copy $c
    as $c press "Team database"
    as $c set "Connection string=$CONNINFO" "Administrator=admin$c" "Team database password=$TEAMPW" ||
        fail "could not type into $c's Team database window"
    as $c press "Test"
    as $c wait-describe "Team database result" "Connected:" || fail "$c's Test did not connect"
    as $c press "Save"
    as $c wait-describe "Team database state" "Connected to the team database" || fail "$c did not connect after Save"
    as $c wait-text "Servers log" "[team] team database connected" || fail "$c's Servers log did not say it connected"
done
grep -q "^Database=$CONNINFO" "$T/A/kr3.ini" || fail "A's kr3.ini: $(cat "$T/A/kr3.ini")"
grep -q "^Admin=adminA" "$T/A/kr3.ini" || fail "A's kr3.ini has no Admin"

# B watches the simulated server through its window; A never talks to it.
as B set "Server address=127.0.0.1:$PORT" "Rcon password=$RCON"
as B press Go
recorded() { [ "$(psql_super "SELECT count(*) FROM keldrin_players WHERE server = '127.0.0.1:$PORT'")" -gt 5 ]; }
until_ok 300 "B's tables reach the team database" recorded

# A record B wrote, found by A's Player records window.
name=$(psql_super "SELECT name FROM keldrin_players WHERE name ~ '^[A-Za-z]{3,}\$' ORDER BY name LIMIT 1")
[ -n "$name" ] || fail "no plain name among B's records"
as A press "Player records"
as A set "Search players=$name"
as A wait-text "Players found" "$name" || fail "A's records window did not find $name from the team database"

# A ban added in A's ban box: B kicks slot 3 (10.0.0.7) from a table within 30 s.
[ "$(grep -c 'clientkick 3' "$T/sim.log" || true)" = 0 ] || fail "slot 3 was kicked before any ban"
as A set "Address or range to ban=10.0.0.7"
added=$(date +%s%N)
as A press "Ban address or range"
kicked() { grep -q 'clientkick 3' "$T/sim.log"; }
until_ok 450 "B kicks the banned player" kicked
delay=$(( ($(date +%s%N) - added) / 1000000 ))ms
echo "ban added in A, kick by B after $delay"
[ "${delay%ms}" -lt 30000 ] || fail "the kick came $delay after the ban"
[ "$(psql_super "SELECT added_by FROM keldrin_bans WHERE entry = '10.0.0.7'")" = adminA ] || fail "the team's ban does not name A"
as B press "Team database"
as B wait-text "Team bans" "adminA" || fail "B's Team database window does not show who added the ban"

# The database stops mid-run: both say so, in the state line and the Servers log, and again once it is back.
pg_stop
for c in A B; do
    as $c wait-text "Servers log" "[team] team database cannot be reached" || fail "$c did not say it cannot be reached"
    as $c wait-describe-has "Connection state" "Team database cannot be reached" || fail "$c's state line did not say so"
done
sleep 5
pg_start
for c in A B; do
    as $c wait-text "Servers log" "[team] team database reached again" ||
        { sleep 15; as $c wait-text "Servers log" "[team] team database reached again"; } ||
        fail "$c did not say the team database is back"
done
# What B saw meanwhile reached the team once: every record counts no more tables than B read.
sleep 12
most=$(psql_super "SELECT max(tables) FROM keldrin_players WHERE server = '127.0.0.1:$PORT'")
polled=$(grep -c '^.*status' "$T/sim.log" || true)
[ "$most" -le "$polled" ] || fail "a record counts $most tables, the server answered $polled status requests"

for c in A B; do
    kill -TERM "${PIDS[$c]}"
    wait "${PIDS[$c]}" || fail "$c ended with $? after SIGTERM"
done
if grep -rl "$TEAMPW" "$T/A" "$T/B" --exclude=keldrin --exclude=log; then
    fail "the team database's password was written to a file or a log"
fi
echo "PASS: two copies share a ban (kicked $delay after it was added) and a record; the team database stopped and came back"
