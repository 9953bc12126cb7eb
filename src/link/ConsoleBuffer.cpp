// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConsoleBuffer.h"

namespace keldrin {

QString ConsoleBuffer::rewrite(const QString& reply)
{
    QString out;
    out.reserve(reply.size() * 2);
    for (const QChar c : reply) {
        if (c == u'\n')
            out += QLatin1String("\r\n\n");
        else if (c == u'\r')
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return out;
}

ConsoleBuffer::Change ConsoleBuffer::appendReply(const QString& reply)
{
    Change change;
    change.appended = rewrite(reply);
    change.appended += QLatin1String("\r\n");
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
