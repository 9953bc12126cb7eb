// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CodePage.h"

#include <array>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace keldrin::CodePage {

#ifdef Q_OS_WIN

QString toUnicode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString out(n, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

QByteArray fromUnicode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto* w = reinterpret_cast<const wchar_t*>(text.utf16());
    const int n = WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, w, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

#else

namespace {

// Windows-1252 bytes 0x80..0x9F. The undefined ones map to their C1 control code point so that
// no byte is lost between a reply and the console, or between a list file and its list.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    // Like the system's best-fit conversion, a character the code page lacks becomes '?'.
    return '?';
}

} // namespace

QString toUnicode(const QByteArray& bytes)
{
    // Every byte of every reply comes through here: one look-up each, no test.
    static constexpr auto kTable = [] {
        std::array<char16_t, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[b] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
        return table;
    }();
    QString out(bytes.size(), Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    for (const char b : bytes)
        *dst++ = kTable[static_cast<unsigned char>(b)];
    return out;
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (const QChar c : text)
        *dst++ = encodeOne(c.unicode());
    return out;
}

#endif

} // namespace keldrin::CodePage
