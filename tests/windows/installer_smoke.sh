#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows installer as a user meets it, in a Windows (Wine prefix) of its own: a silent install
# for the current user, the installed program through the same smoke test as the zip, an upgrade over
# it with the same installer, then the uninstaller. What the user made (kr3.ini, BAN.txt) must survive
# the upgrade and the uninstall, and so must the password in Credential Manager; the program files, the Start-menu entry and the "Apps & features"
# entry must be gone after the uninstall.
# Usage (inside scripts/with-desktop, from scripts/windows --test):
#   installer_smoke.sh SETUP_EXE SIMSERVER STANDIN_EXE
set -euo pipefail
SETUP=$1
SIM=$2
STANDIN=$3
NAME=installer_smoke
. "$(dirname "$0")/smoke_common.sh"
smoke_setup

KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keldrin'
install() { # WHAT [/D=FOLDER]
    local what=$1
    shift
    wine "$SETUP" /S "$@" >/dev/null 2>&1 || fail "the installer failed ($what)"
    wineserver -w
}
install "first install"
LOCALAPPDATA=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
DIR=$(winepath -u "$LOCALAPPDATA\\Programs\\Keldrin" 2>/dev/null)
[ -f "$DIR/keldrin.exe" ] || fail "keldrin.exe is not in %LOCALAPPDATA%\\Programs\\Keldrin ($DIR)"
[ -f "$DIR/platforms/qwindows.dll" ] || fail "the platform plugin was not installed"
APPDATA_DIR=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -f "$APPDATA_DIR/Microsoft/Windows/Start Menu/Programs/Keldrin.lnk" ] || fail "no Start-menu entry"
entry=$(wine reg query "$KEY" 2>/dev/null | tr -d '\r')
for value in 'DisplayName +REG_SZ +Keldrin$' 'DisplayVersion +REG_SZ +3\.2$' 'DisplayIcon +REG_SZ +.*keldrin\.exe' \
    'UninstallString +REG_SZ +.*uninstall\.exe'; do
    grep -Eq "$value" <<<"$entry" || fail "the Apps & features entry lacks $value: $entry"
done

smoke_app "$DIR"
printf '10.9.8.7\r\n' >"$DIR/BAN.txt"
cp "$DIR/kr3.ini" "$T/kr3.before"

echo "$NAME: upgrade over the installed copy" >&2
install "upgrade"
cmp -s "$DIR/kr3.ini" "$T/kr3.before" || fail "the upgrade changed kr3.ini"
grep -q '^10\.9\.8\.7' "$DIR/BAN.txt" || fail "the upgrade lost BAN.txt"
[ -f "$DIR/keldrin.exe" ] || fail "the upgrade left no keldrin.exe"

echo "$NAME: uninstall" >&2
wine "$DIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
wineserver -w
left=$(cd "$DIR" && find . -type f -iname '*.exe' -o -type f -iname '*.dll' | head -5)
[ -z "$left" ] || fail "program files were left: $left"
[ ! -e "$APPDATA_DIR/Microsoft/Windows/Start Menu/Programs/Keldrin.lnk" ] || fail "the Start-menu entry was left"
wine reg query "$KEY" >/dev/null 2>&1 && fail "the Apps & features entry was left"
cmp -s "$DIR/kr3.ini" "$T/kr3.before" || fail "the uninstaller changed or removed kr3.ini"
grep -q '^10\.9\.8\.7' "$DIR/BAN.txt" || fail "the uninstaller removed BAN.txt"
# The uninstaller's last page says the passwords stay in Credential Manager: they do.
wine reg query 'HKCU\Software\Wine\Credential Manager' 2>/dev/null | tr -d '\r' | grep -Eqi 'keldrin/[0-9a-f]{8}/RconPassword' ||
    fail "the Credential Manager entry went with the uninstall, not as its last page says"

echo "$NAME: installed again, into a folder named in Cyrillic" >&2
# No blank in it: Wine quotes an argument that has one, and the installer takes /D= only unquoted.
CYRILLIC_W="$LOCALAPPDATA\\Программы\\Keldrin"
install "into a Cyrillic folder" "/D=$CYRILLIC_W"
# The Unix side of the name, not through a Wine program's output, whose code page a pipe gets.
DIR="$(winepath -u "$LOCALAPPDATA" 2>/dev/null)/Программы/Keldrin"
[ -f "$DIR/keldrin.exe" ] || fail "keldrin.exe is not in $CYRILLIC_W ($DIR)"
smoke_app "$DIR"
wine "$DIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed in $CYRILLIC_W"
wineserver -w
[ ! -e "$DIR/keldrin.exe" ] || fail "keldrin.exe was left in $CYRILLIC_W"
grep -q "^Server=127.0.0.1:" "$DIR/kr3.ini" || fail "the uninstaller removed kr3.ini from $CYRILLIC_W"
echo "$NAME: installed for the current user, ran, upgraded in place and uninstalled; kr3.ini and BAN.txt kept; installed, ran and uninstalled in a folder named in Cyrillic"
