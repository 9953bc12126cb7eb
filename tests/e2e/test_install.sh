#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# `cmake --install` puts what a Linux desktop needs to list Keldrin in its application menu: the
# executable, a valid .desktop entry naming it and its icon, and the icon in the hicolor theme.
set -euo pipefail

: "${KELDRIN_BINARY_DIR:?KELDRIN_BINARY_DIR must name the build tree}"
PREFIX=$(mktemp -d /tmp/keldrin-install.XXXXXX)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "test_install: FAIL: $*" >&2; exit 1; }

cmake --install "$KELDRIN_BINARY_DIR" --prefix "$PREFIX" >/dev/null || fail "cmake --install failed"

[ -x "$PREFIX/bin/keldrin" ] || fail "no executable bin/keldrin"
ENTRY=$PREFIX/share/applications/keldrin.desktop
[ -f "$ENTRY" ] || fail "no share/applications/keldrin.desktop"
for line in "Type=Application" "Name=Keldrin" "Exec=keldrin" "Icon=keldrin"; do
    grep -qx "$line" "$ENTRY" || fail "the desktop entry lacks '$line'"
done
if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$ENTRY" 2>&1 || true)
    errors=$(grep -v ': hint: ' <<<"$report" || true)
    [ -z "$errors" ] || fail "the desktop entry does not validate: $errors"
fi

for size in 16 32 48 64 128 256; do
    icon=$PREFIX/share/icons/hicolor/${size}x${size}/apps/keldrin.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    # The PNG header holds the width and height as 32-bit big-endian numbers at bytes 16 to 23.
    dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$dims" = "$size $size" ] || fail "the ${size}x${size} icon is $dims"
done
grep -q '<svg' "$PREFIX/share/icons/hicolor/scalable/apps/keldrin.svg" || fail "no scalable icon"
echo "test_install: executable, menu entry and icons installed under a fresh prefix"
