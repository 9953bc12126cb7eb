// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-winprobe OUTFILE memory TITLE   (a visible top-level window whose title begins with TITLE)
// keldrin-winprobe OUTFILE foreground
//
// Asks Windows what scripts/bench-windows cannot see from outside Wine, and writes the answer to
// OUTFILE as one line (a Windows console program's output does not reach a Unix pipe under Wine):
//  - memory: "<Windows pid> <WorkingSetSize KB> <PeakWorkingSetSize KB> <PrivateUsage KB>" of the
//    process that owns the window, from GetProcessMemoryInfo, as Task Manager would show it;
//  - foreground: the title of the window Windows takes to be in front (GetForegroundWindow), which
//    is what Keldrin's hotkey gate compares with the game's title.
// Exit codes: 0 answered, 1 no such window or the process could not be asked, 2 usage.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

std::wstring titleOf(HWND window)
{
    const int n = GetWindowTextLengthW(window);
    if (n <= 0)
        return {};
    std::wstring title(size_t(n) + 1, L'\0');
    title.resize(size_t(GetWindowTextW(window, title.data(), n + 1)));
    return title;
}

BOOL CALLBACK visit(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    if (titleOf(window).compare(0, search->prefix.size(), search->prefix) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

bool writeLine(const wchar_t* path, const std::wstring& line)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), utf8.data(), n, nullptr, nullptr);
    FILE* f = _wfopen(path, L"wb");
    if (!f)
        return false;
    std::fprintf(f, "%s\n", utf8.c_str());
    return std::fclose(f) == 0;
}

int memory(const wchar_t* out, const wchar_t* prefix)
{
    Search search {prefix};
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(search.found, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return 1;
    PROCESS_MEMORY_COUNTERS_EX counters {};
    counters.cb = sizeof counters;
    const BOOL ok =
        GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    CloseHandle(process);
    if (!ok)
        return 1;
    const std::wstring line = std::to_wstring(pid) + L" " + std::to_wstring(counters.WorkingSetSize / 1024) + L" "
        + std::to_wstring(counters.PeakWorkingSetSize / 1024) + L" " + std::to_wstring(counters.PrivateUsage / 1024);
    return writeLine(out, line) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc == 4 && std::wstring(argv[2]) == L"memory")
        return memory(argv[1], argv[3]);
    if (argc == 3 && std::wstring(argv[2]) == L"foreground")
        return writeLine(argv[1], titleOf(GetForegroundWindow())) ? 0 : 1;
    std::fwprintf(stderr, L"usage: keldrin-winprobe OUTFILE memory TITLE | keldrin-winprobe OUTFILE foreground\n");
    return 2;
}
