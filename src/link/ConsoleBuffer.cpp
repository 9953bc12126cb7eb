// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConsoleBuffer.h"

#include <algorithm>

namespace keldrin {

namespace {

// Writes reply with its line ends rewritten, then tail, into a text of the exact length. Every reply
// passes through here, most of them long tables: the line ends are found with Qt's scans and the
// text between them copied whole.
QString rewritten(QStringView reply, QLatin1String tail)
{
    const qsizetype lfs = reply.count(u'\n');
    const qsizetype crs = reply.count(u'\r');
    QString out(reply.size() + 2 * lfs + crs + tail.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto put = [&o](QStringView text) {
        std::copy(text.utf16(), text.utf16() + text.size(), o);
        o += text.size();
    };
    qsizetype nextLf = lfs ? reply.indexOf(u'\n') : -1;
    qsizetype nextCr = crs ? reply.indexOf(u'\r') : -1;
    qsizetype at = 0;
    while (nextLf >= 0 || nextCr >= 0) {
        const bool lf = nextCr < 0 || (nextLf >= 0 && nextLf < nextCr);
        const qsizetype end = lf ? nextLf : nextCr;
        put(reply.sliced(at, end - at));
        if (lf) {
            put(u"\r\n\n");
            nextLf = reply.indexOf(u'\n', end + 1);
        } else {
            put(u"\r\n");
            nextCr = reply.indexOf(u'\r', end + 1);
        }
        at = end + 1;
    }
    put(reply.sliced(at));
    for (const char c : tail)
        *o++ = char16_t(uchar(c));
    return out;
}

} // namespace

QString ConsoleBuffer::rewrite(const QString& reply)
{
    return rewritten(reply, QLatin1String());
}

ConsoleBuffer::Change ConsoleBuffer::appendReply(const QString& reply)
{
    Change change;
    change.appended = rewritten(reply, QLatin1String("\r\n"));
    if (length() + change.appended.size() > kLimit) {
        clear();
        change.appended.clear();
        change.cleared = true;
        return change;
    }
    m_text += change.appended;
    return change;
}

bool ConsoleBuffer::userEdited(qsizetype removed, qsizetype added)
{
    m_typed += added - removed;
    if (length() <= kLimit)
        return false;
    clear();
    return true;
}

QString ConsoleBuffer::displayText(const QString& consoleText)
{
    QString out;
    out.reserve(consoleText.size());
    const qsizetype n = consoleText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = consoleText.at(i);
        if (c == u'\r' && i + 1 < n && consoleText.at(i + 1) == u'\n') {
            out += u'\n';
            ++i;
        } else if (c != u'\r' && c != u'\n') {
            out += c;
        }
    }
    return out;
}

} // namespace keldrin
