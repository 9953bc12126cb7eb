; SPDX-FileCopyrightText: The Keldrin developers
; SPDX-License-Identifier: GPL-3.0-or-later

; The Windows installer: Keldrin for the current user, without administrator rights, in
; %LOCALAPPDATA%\Programs\Keldrin, with a Start-menu entry and an entry in "Apps & features".
; scripts/windows builds it with makensis from the folder it stages for the zip:
;   makensis -DVERSION=3.2 -DSTAGE=<staged folder> -DFILES=<files.nsh> -DICON=<keldrin.ico>
;            -DLICENSE=<LICENSE> -DOUTFILE=<setup.exe> installer.nsi
; FILES lists the staged program files (one `Delete` line each) so that the uninstaller, and an
; upgrade, remove exactly the program and never a file the user made: the program keeps kr3.ini and
; the list files beside itself when its folder can be written, which this one can.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define APP "Keldrin"
!define MAKER "Tolvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keldrin"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; An earlier install, wherever the user put it, is upgraded in place.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\keldrin.exe"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; What stays behind, and how to remove the passwords by hand: the entries of several copies share the
; prefix, and only the program that made them knows which folder an entry belongs to.
!define MUI_FINISHPAGE_TITLE "Keldrin was removed"
!define MUI_FINISHPAGE_TEXT "The program files were removed. Your settings and lists (kr3.ini, BAN.txt and the other text files), if any, were kept in $INSTDIR.$\r$\n$\r$\nYour passwords were kept in Windows Credential Manager. To remove them, open Control Panel > Credential Manager > Windows Credentials and remove the entries whose names begin with keldrin/ (each copy of Keldrin has its own; leave those of a copy you still use)."
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; The program files of this version; folders only when empty.
!macro RemoveProgramFiles
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR\platforms"
    RMDir "$INSTDIR\styles"
    RMDir "$INSTDIR\licenses"
!macroend

Section "Keldrin"
    SetOutPath "$INSTDIR"
    ; A running copy would keep its files locked; NSIS asks to retry, or stops in a silent install.
    SetOverwrite on
    ; An earlier version's own uninstaller removes its program files first (run in place, so it
    ; is waited for), so that none it had and this one does not ship is left behind. It touches
    ; only the files its version installed: settings stay.
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    ${EndIf}
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\keldrin.exe" "" "$INSTDIR\keldrin.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keldrin.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    !insertmacro RemoveProgramFiles
    Delete "$SMPROGRAMS\${APP}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only an empty folder goes: kr3.ini, the list files and the histories stay where they are, as
    ; the last page says.
    RMDir "$INSTDIR"
SectionEnd
