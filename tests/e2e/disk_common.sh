# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by the disk-fault scripts (sourced after common.sh, not run): the files, the old versions
# of them, and the program's own folder $T/app, unmounted at the end where a script mounted on it.

FILES=(kr3.ini F1.txt F2.txt F3.txt MessageRotator.txt BAN.txt)
if [ -n "${KELDRIN_IN_MOUNT_NS:-}" ]; then AT_EXIT+=('umount -l "$T/app" 2>/dev/null'); fi

# The old files in $T/old, with $1 lines in each list, written as an old editor would: LF line ends
# (the program writes CR LF) and values in quotes or as the greyed 2 (the program writes them plain),
# so that every file changes on a save and a settings file written one key at a time would show its
# intermediate states.
make_old_files() {
    mkdir -p "$T/old"
    printf '[Main]\nServer="127.0.0.1:12203"\nRconPassword=\nPassword=\nsv_privatePassword=\nAmountPrivate="4"\nCheck1=2\nVScroll1="20"\nVScroll2="3"\nVScroll3="1"\nVScroll4="250"\nMatchPassword=\nCheck2=2\n' >"$T/old/kr3.ini"
    for f in F1 F2 F3 MessageRotator; do
        seq -f "say $f line %06g with some text to make it longer" 1 "$1" >"$T/old/$f.txt"
    done
    seq -f "10.%g.1.1" 1 "$1" >"$T/old/BAN.txt"
}

# Starts the copy of the program in $T/app; returns once its window is mapped (the signal handlers
# are in place and the lists are loaded).
start_app() {
    start_keldrin "$T/app/keldrin"
    keldrin_window >/dev/null
}
