#pragma once

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace keldrin::test {

/// True when this Windows program runs under Wine rather than on Windows. Wine is an implementation
/// of Windows and differs from it in places; a test names each such place with the reason rather
/// than bending the program to Wine.
inline bool runningUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace keldrin::test
