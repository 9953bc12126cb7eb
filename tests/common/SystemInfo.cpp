// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemInfo.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace keldrin::test {

// Tells tests which system they run on: Wine is recognised by an extra function its ntdll exports,
// and outside Windows both answers are fixed.
bool runningUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

int activeAnsiCodePage()
{
#ifdef Q_OS_WIN
    return int(GetACP());
#else
    return 1252;
#endif
}

} // namespace keldrin::test
