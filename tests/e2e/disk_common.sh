# Shared by the disk-fault scripts (sourced, not run): the files, the old versions of them, and the
# temporary folder with its clean-up. Needs T set to a fresh temporary folder and PID for the program.

FILES=(kr3.ini F1.txt F2.txt F3.txt MessageRotator.txt BAN.txt)

cleanup() {
    if [ -n "${PID:-}" ]; then kill -9 "$PID" 2>/dev/null || true; fi
    if [ -n "${KELDRIN_IN_MOUNT_NS:-}" ]; then umount -l "$T/app" 2>/dev/null || true; fi
    rm -rf "$T"
}
fail() {
    echo "FAIL: $*" >&2
    [ -f "$T/log" ] && tail -n 20 "$T/log" | sed 's/^/keldrin: /' >&2
    exit 1
}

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
start_keldrin() {
    "$T/app/keldrin" >>"$T/log" 2>&1 &
    PID=$!
    timeout 20 xdotool search --sync --onlyvisible --pid "$PID" --name 'Keldrin' >/dev/null ||
        fail "the window did not appear"
}
