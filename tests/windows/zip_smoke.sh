#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows zip as a user meets it: unpacked into an empty folder and started under Wine with a
# Cyrillic ANSI code page (1251, where U+00FF has no byte 0xFF), with nothing else on the DLL path;
# then the smoke test of smoke_common.sh, once from a folder with a Latin name and once from one
# named in Cyrillic.
# Usage (inside scripts/with-desktop, from scripts/windows --test):
#   zip_smoke.sh ZIP SIMSERVER STANDIN_EXE   (the simulated server built for Linux)
set -euo pipefail
ZIP=$1
SIM=$2
STANDIN=$3
NAME=zip_smoke
. "$(dirname "$0")/smoke_common.sh"
smoke_setup

mkdir "$T/unpacked"
(cd "$T/unpacked" && unzip -q "$ZIP")
APP=$(find "$T/unpacked" -name keldrin.exe | head -1)
[ -n "$APP" ] || fail "no keldrin.exe in the zip"
smoke_app "$(dirname "$APP")"
echo "$NAME: once more, from a folder named in Cyrillic" >&2
# Unpacked afresh, the program's own folder renamed.
CYRILLIC="$T/Мои сервера МОН"
mkdir "$T/again"
(cd "$T/again" && unzip -q "$ZIP")
mv "$(dirname "$(find "$T/again" -name keldrin.exe | head -1)")" "$CYRILLIC"
smoke_app "$CYRILLIC"
echo "zip_smoke: unpacked zip ran under code page 1251 from a Latin and a Cyrillic folder name, the server accepted its requests, F1 in the game ran its script, kr3.ini and the credential were kept"
