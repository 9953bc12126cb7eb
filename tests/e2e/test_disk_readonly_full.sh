#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A settings folder that turns read-only, or full, while the program runs: SIGTERM then reports the
# files that could not be saved (a box naming them, read over the accessibility bus) and the previous
# files survive byte for byte. As root, permission bits do not stop writes, so the folder is made
# read-only with a read-only bind mount and full with a small tmpfs, both inside a private mount
# namespace (unshare -m) that vanishes with the test. Where mounts are not permitted the test is
# skipped (exit 77) with the reason. Prints "FIGURES ..." lines. Runs inside scripts/with-desktop.
set -euo pipefail
: "${KELDRIN_BIN:?KELDRIN_BIN must name the keldrin executable}"

if [ "${KELDRIN_IN_MOUNT_NS:-}" != 1 ]; then
    probe=$(mktemp -d /tmp/keldrin-e2e-mountprobe.XXXXXX)
    if ! unshare -m --propagation private sh -c "mount -t tmpfs -o size=64k tmpfs '$probe' && mount --bind '$probe' '$probe' && mount -o remount,ro,bind '$probe'" 2>/dev/null; then
        rmdir "$probe"
        echo "SKIP: mounts are not permitted here (need root and CAP_SYS_ADMIN for unshare -m, tmpfs and bind mounts)"
        exit 77
    fi
    rmdir "$probe"
    KELDRIN_IN_MOUNT_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

. "$(dirname "$0")/common.sh" disk-ro
. "$(dirname "$0")/disk_common.sh"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
make_old_files 2000

# The text of every label the program shows, one a line (a message box's text among them).
labels() {
    /usr/bin/python3 - <<'PY'
import sys, time
import pyatspi
def walk(node, out):
    for child in node:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_LABEL and child.name:
            out.append(child.name)
        walk(child, out)
    return out
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "keldrin":
        print("\n".join(walk(app, [])))
        sys.exit(0)
sys.exit("keldrin is not on the accessibility bus")
PY
}

# $1: what is done to the folder while the program runs (a function name); $2: a word for the figures.
run_case() {
    local spoil=$1 name=$2
    rm -rf "$T/app" "$T/log"
    mkdir "$T/app"
    $3 # prepares the folder (a mount or nothing)
    cp "$KELDRIN_BIN" "$T/app/keldrin"
    cp "$T/old"/* "$T/app/"
    start_app
    "$spoil"
    kill -TERM "$PID"
    # The box about the files keeps the program open until it is read.
    local text="" tries=0
    while [ $tries -lt 50 ]; do
        text=$(labels 2>/dev/null || true)
        case "$text" in *"could not be saved"*) break ;; esac
        kill -0 "$PID" 2>/dev/null || fail "$name: keldrin ended without reporting the files it could not save"
        sleep 0.2
        tries=$((tries + 1))
    done
    case "$text" in *"could not be saved"*) ;; *) fail "$name: no report of the files not saved; labels: $text" ;; esac
    local named=0
    for f in "${FILES[@]}"; do
        grep -qx "$f" <<<"$text" || fail "$name: the report does not name $f: $text"
        named=$((named + 1))
    done
    local survived=0
    for f in "${FILES[@]}"; do
        cmp -s "$T/old/$f" "$T/app/$f" || fail "$name: $f is not the previous file any more"
        survived=$((survived + 1))
    done
    # Asked a second time, the program ends even with the box open.
    stop_keldrin
    echo "FIGURES disk-$name: files named in the report $named, previous files intact $survived"
    echo "$text" | sed -n '/could not be saved/,$p' | sed "s/^/  report ($name): /"
    umount -l "$T/app" 2>/dev/null || true
}

# Read-only: the folder is bound onto itself read-only while the program runs.
make_readonly() { mount --bind "$T/app" "$T/app" && mount -o remount,ro,bind "$T/app"; }
run_case make_readonly read-only true

# Full: the folder is a small tmpfs; once the program runs, a filler takes every free block.
# Room for the program (it keeps its files beside itself) and the old files, little more.
mount_tmpfs() { mount -t tmpfs -o size=$(($(stat -c %s "$KELDRIN_BIN") / 1024 + 1024))k tmpfs "$T/app"; }
fill_up() { dd if=/dev/zero of="$T/app/filler" bs=4k 2>/dev/null || true; }
run_case fill_up full mount_tmpfs
echo "PASS: a read-only or full settings folder is reported at shut-down and the previous files survive"
