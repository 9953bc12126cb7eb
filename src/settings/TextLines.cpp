// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextLines.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace keldrin {

QList<TextLine> splitLines(const QByteArray& data)
{
    // Every line shares one of three line ends instead of a copy of its own, and the list is made
    // large enough at once: a settings file is read whole for every key.
    static const QByteArray kCrLf = QByteArrayLiteral("\r\n");
    static const QByteArray kCr = QByteArrayLiteral("\r");
    static const QByteArray kLf = QByteArrayLiteral("\n");
    QList<TextLine> lines;
    lines.reserve(data.count('\r') + data.count('\n') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const qsizetype endLength = (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ? 2 : 1;
        lines.append({data.mid(start, i - start), endLength == 2 ? kCrLf : c == '\r' ? kCr : kLf});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < data.size())
        lines.append({data.mid(start), {}});
    return lines;
}

QByteArray readFileBytes(const QString& path, bool* unreadable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *unreadable = file.exists();
        return {};
    }
    const QByteArray data = file.readAll();
    *unreadable = file.error() != QFileDevice::NoError;
    return data;
}

bool commitWhole(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    // The data must be on the disk before the new file replaces the old one, or a power cut can
    // leave an empty file in its place; a disk that fills up can also fail only here.
#ifdef Q_OS_UNIX
    const bool synced = ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    const bool synced = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
#else
    const bool synced = true;
#endif
    if (!synced) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    return commitWhole(file);
}

} // namespace keldrin
