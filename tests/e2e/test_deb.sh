#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package as a user gets it. Its Depends names the package of every library the program
# links and of those it loads at run time (the X11 platform plugin), and apt can satisfy
# them all; it holds the executable, the menu entry, the icons and AppStream metadata that
# appstreamcli accepts. The installed program opens its window in the desktop, closes cleanly when
# the window is closed, and, unable to write beside itself, keeps kr3.ini in the per-user folder.
# In CI (CI set, as root) the package is installed with apt-get and removed again at the end, so the
# machine is left as it was; anywhere else it is unpacked into a throw-away root with dpkg-deb -x.
# Runs inside scripts/with-desktop.
set -euo pipefail
: "${KELDRIN_SOURCE_DIR:?KELDRIN_SOURCE_DIR must name the source tree}"
: "${KELDRIN_VERSION:?KELDRIN_VERSION must give the version the package carries}"

DEB=$KELDRIN_SOURCE_DIR/dist/keldrin_${KELDRIN_VERSION}_$(dpkg --print-architecture).deb
FILES=(kr3.ini F1.txt F2.txt F3.txt MessageRotator.txt BAN.txt)
. "$(dirname "$0")/common.sh" deb
REMOVE=()   # what this test installed with apt-get: taken away again at the end
LEFT=()     # settings files the program wrote beside the installed copy (root with no mounts)
APT=(env LC_ALL=C apt-get -q -o DPkg::Lock::Timeout=300) # its messages are read below

uninstall() {
    [ ${#REMOVE[@]} -gt 0 ] || return 0
    DEBIAN_FRONTEND=noninteractive "${APT[@]}" remove -y "${REMOVE[@]}" >"$T/remove.log" 2>&1 ||
        { cat "$T/remove.log" >&2; return 1; }
    REMOVE=()
}
AT_EXIT+=('uninstall || echo "test_deb: could not remove what it installed" >&2')
AT_EXIT+=('for f in "${LEFT[@]}"; do rm -f "/usr/bin/$f"; done')

[ -f "$DEB" ] || fail "no $DEB (scripts/package writes it)"
dpkg-deb -x "$DEB" "$T/pkg" || fail "dpkg-deb -x cannot unpack $DEB"

# Depends, one package name a line (alternatives split, versions and arch qualifiers dropped).
DEPENDS=$(dpkg-deb -f "$DEB" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | grep .) ||
    fail "the package has no Depends"
# The package holding each library the program links, and each it loads at run time; one dpkg -S
# for them all, as every call reads the whole file database.
MA=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
needs=($(objdump -p "$T/pkg/usr/bin/keldrin" | awk '$1 == "NEEDED" {print $2}') qt6/plugins/platforms/libqxcb.so)
dpkg -S "${needs[@]/#/*/$MA/}" >"$T/owners" 2>/dev/null || true
for need in "${needs[@]}"; do
    pkg=$(awk -v f="/$MA/$need" 'substr($NF, length($NF) - length(f) + 1) == f {sub(/:.*/, "", $1); print $1; exit}' "$T/owners")
    [ -n "$pkg" ] || fail "no installed package holds $need"
    grep -qx "$pkg" <<<"$DEPENDS" || fail "Depends lacks $pkg (for $need): $(dpkg-deb -f "$DEB" Depends)"
done

if [ -n "${CI:-}" ]; then
    [ "$(id -u)" = 0 ] || fail "in CI this test installs the package and needs root"
    if dpkg-query -W -f='${Status}' keldrin 2>/dev/null | grep -q "install ok installed"; then
        echo "test_deb: SKIP: keldrin is already installed here; this test would replace it"
        exit 77
    fi
    # apt-get fails when it cannot satisfy every dependency.
    rc=0
    DEBIAN_FRONTEND=noninteractive "${APT[@]}" install -y "$DEB" >"$T/install.log" 2>&1 || rc=$?
    # keldrin and whatever came in with it, to be removed again at the end.
    mapfile -t REMOVE < <(tr -d '\r' <"$T/install.log" |
        sed -nE 's/^Selecting previously unselected package ([^ :]+)(:[^ ]+)?\.$/\1/p')
    [ "$rc" = 0 ] || { cat "$T/install.log" >&2; fail "apt-get install of the package failed"; }
    ROOT=
else
    "${APT[@]}" install --dry-run "$DEB" >"$T/dry-run.log" 2>&1 ||
        { cat "$T/dry-run.log" >&2; fail "apt-get cannot satisfy the package's Depends"; }
    ROOT=$T/pkg
fi

for f in usr/bin/keldrin usr/share/applications/keldrin.desktop usr/share/icons/hicolor/scalable/apps/keldrin.svg \
    usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/keldrin.png; do
    [ -s "$ROOT/$f" ] || fail "the installed package lacks /$f"
done
METAINFO=$ROOT/usr/share/metainfo/org.tolvane.keldrin.metainfo.xml
[ -s "$METAINFO" ] || fail "the installed package lacks its AppStream metadata"
appstreamcli validate --no-net "$METAINFO" >"$T/appstream.log" 2>&1 ||
    { cat "$T/appstream.log" >&2; fail "appstreamcli rejects the installed metadata"; }
# The whole tree as a software centre reads it: the metadata, the desktop entry it launches, the icons.
appstreamcli validate-tree --no-net "$T/pkg" >"$T/appstream-tree.log" 2>&1 ||
    { cat "$T/appstream-tree.log" >&2; fail "appstreamcli rejects the package's tree"; }

# An installed copy cannot write its own folder. As root permission bits do not stop it, so the
# folder is made read-only with a bind mount in a private mount namespace where that is permitted.
BIN=$ROOT/usr/bin/keldrin
BINDIR=$(dirname "$BIN")
export HOME=$T/home XDG_CONFIG_HOME=$T/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
RUN=("$BIN")
SETTINGS=$XDG_CONFIG_HOME/Tolvane/keldrin
if [ "$(id -u)" != 0 ]; then
    chmod a-w "$BINDIR"
elif unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1"' sh "$BINDIR" 2>/dev/null; then
    RUN=(unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$1/keldrin"' sh "$BINDIR")
else
    SETTINGS=$BINDIR
    echo "test_deb: note: mounts are not permitted here, so the program writes its files beside itself" >&2
    if [ -z "$ROOT" ]; then
        for f in "${FILES[@]}"; do [ -e "/usr/bin/$f" ] || LEFT+=("$f"); done
    fi
fi

start_keldrin "${RUN[@]}"
WIN=$(keldrin_window "Keldrin ${KELDRIN_VERSION//./\\.}")
# The desktop entry's StartupWMClass ties the window to the menu entry.
xprop -id "$WIN" WM_CLASS | grep -q '"keldrin"' || fail "the window's class is not keldrin: $(xprop -id "$WIN" WM_CLASS)"

# Closed as a user closes it: Alt+F4, which the window manager turns into a close request.
xdotool windowactivate --sync "$WIN"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "the program was still running 10 s after its window was closed"
rc=0
wait "$PID" || rc=$?
PID=
[ "$rc" = 0 ] || fail "the program ended with $rc after its window was closed"
grep -q '^\[Main\]' "$SETTINGS/kr3.ini" 2>/dev/null || fail "no kr3.ini was saved in $SETTINGS"

if [ -n "${CI:-}" ]; then
    uninstall || fail "apt-get remove failed"
    if dpkg-query -W -f='${Status}' keldrin 2>/dev/null | grep -q "install ok installed"; then fail "keldrin is still installed"; fi
    [ ! -e /usr/bin/keldrin ] || fail "/usr/bin/keldrin is still there after the removal"
fi
echo "test_deb: $(basename "$DEB") ($(du -k "$DEB" | cut -f1) KiB) installed${ROOT:+ under a throw-away root}, its window shown and closed, settings in $SETTINGS"
