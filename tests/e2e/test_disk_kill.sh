#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# SIGKILL during a save: every settings and list file is afterwards either the old or the new version,
# byte for byte, never a mixture. Also: SIGTERM saves every file. The real program, with large lists,
# is sent SIGTERM (which starts its save) and then SIGKILL after a random short delay, many times.
# Prints "FIGURES ..." lines for docs/RELIABILITY.md. Runs inside scripts/with-desktop.
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"
ITERATIONS=${KELDRIN_DISK_ITERATIONS:-30}
LINES=${KELDRIN_DISK_LIST_LINES:-10000}

. "$(dirname "$0")/common.sh" disk-kill
. "$(dirname "$0")/disk_common.sh"
now_ms() { date +%s%3N; }
make_old_files "$LINES"

mkdir "$T/app"
cp "$KELDRIN_BIN" "$T/app/keldrin"
restore() {
    rm -f "$T/app"/*.txt "$T/app"/*.ini "$T/app"/*.ini.* "$T/app"/*.txt.*
    cp "$T/old"/* "$T/app/"
}
# A clean run: SIGTERM saves every file. Its files are the new versions.
restore
start_app
t0=$(now_ms)
stop_keldrin
save_ms=$(($(now_ms) - t0))
mkdir "$T/new"
for f in "${FILES[@]}"; do
    cp "$T/app/$f" "$T/new/$f"
    cmp -s "$T/old/$f" "$T/new/$f" && fail "$f was not saved on SIGTERM"
done
for f in F1 F2 F3 MessageRotator BAN; do
    sed 's/$/\r/' "$T/old/$f.txt" | cmp -s - "$T/new/$f.txt" || fail "$f.txt does not hold the old lines with CR LF"
done
grep -qx 'Check1=1' "$T/new/kr3.ini" && grep -qx 'VScroll4=250' "$T/new/kr3.ini" ||
    fail "kr3.ini lacks the saved values: $(cat -A "$T/new/kr3.ini")"
echo "FIGURES disk-kill: reference SIGTERM-to-exit ${save_ms} ms, list lines $LINES, list bytes $(cat "$T/new"/*.txt | wc -c)"

# Kills at random points from SIGTERM up to a little past the time a whole save took.
window=$((save_ms + 20))
declare -A seen
checked=0
mixtures=0
leftovers=0
for i in $(seq 1 "$ITERATIONS"); do
    restore
    start_app
    # Every other kill falls in the first 30 ms, while the settings file is being written.
    if [ $((i % 2)) = 0 ]; then delay=$((RANDOM % 30)); else delay=$((RANDOM % window)); fi
    kill -TERM "$PID"
    sleep "$(printf '0.%03d' "$delay")"
    kill -KILL "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
    PID=
    for f in "${FILES[@]}"; do
        checked=$((checked + 1))
        if cmp -s "$T/app/$f" "$T/old/$f"; then
            seen[$f.old]=$((${seen[$f.old]:-0} + 1))
        elif cmp -s "$T/app/$f" "$T/new/$f"; then
            seen[$f.new]=$((${seen[$f.new]:-0} + 1))
        else
            mixtures=$((mixtures + 1))
            echo "iteration $i (kill ${delay} ms after SIGTERM): $f is neither the old nor the new version" >&2
            diff <(cat -A "$T/old/$f") <(cat -A "$T/app/$f") | head -n 8 >&2 || true
        fi
    done
    n=$(find "$T/app" -name '*.ini.*' -o -name '*.txt.*' | wc -l)
    leftovers=$((leftovers + n))
done
summary=
for f in "${FILES[@]}"; do summary+=" $f old=${seen[$f.old]:-0}/new=${seen[$f.new]:-0}"; done
echo "FIGURES disk-kill: iterations $ITERATIONS, kill delays 0-$window ms, files checked $checked, mixtures $mixtures, temporary files left behind $leftovers;$summary"
[ "$mixtures" = 0 ] || fail "$mixtures files were neither the old nor the new version"
echo "PASS: SIGTERM saves every file; SIGKILL during a save leaves each file old or new"
