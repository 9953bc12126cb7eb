// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <cstdio>
#endif

namespace keldrin {

#ifdef Q_OS_WIN

namespace {

std::string withCrLf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::wstring wide(std::string_view text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

bool writeAll(HANDLE out, const std::string& text)
{
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    return WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

} // namespace

void showCommandLineText(std::string_view text, bool refusal, std::string_view caption)
{
    const std::string lines = withCrLf(text);
    // Redirected to a file or a pipe, the handle came with the program and is used as it is.
    const HANDLE given = GetStdHandle(refusal ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (given && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN && writeAll(given, lines))
        return;
    // Started from a command prompt, which does not wait for a program with a window: its console,
    // on a line of its own below the prompt the command prompt has already shown again.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = writeAll(console, "\r\n" + lines);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (written)
            return;
    }
    // Started from Explorer or a shortcut: nowhere to write.
    MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(),
                MB_OK | (refusal ? MB_ICONERROR : MB_ICONINFORMATION));
}

#else

void showCommandLineText(std::string_view text, bool refusal, std::string_view)
{
    std::FILE* out = refusal ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

#endif

} // namespace keldrin
