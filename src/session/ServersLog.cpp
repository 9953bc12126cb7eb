// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServersLog.h"

#include <QStringList>

namespace keldrin {

bool ServersLog::add(const QDateTime& at, const QString& server, const QString& text, Kind kind)
{
    ++m_revision;
    if (kind == Kind::State) {
        int seen = 0;
        for (qsizetype i = m_lines.size() - 1; i >= 0 && seen < kFoldDepth; --i) {
            Line& line = m_lines[i];
            if (line.kind != Kind::State || line.server != server)
                continue;
            ++seen;
            if (line.text == text) {
                // Moved to the end, so that the log still reads in the order things last happened.
                Line folded = m_lines.takeAt(i);
                folded.at = at;
                ++folded.times;
                m_lines.append(folded);
                return false;
            }
        }
    }
    m_lines.append({at, server, text, kind, 1});
    if (m_lines.size() > kMaxLines) {
        // The oldest state line goes first; only a log of kept lines alone loses its oldest kept one.
        qsizetype doomed = 0;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).kind == Kind::State) {
                doomed = i;
                break;
            }
        }
        m_lines.removeAt(doomed);
    }
    return true;
}

QString ServersLog::shown(const Line& line)
{
    QString text
        = QStringLiteral("%1 [%2] %3").arg(line.at.toString(QStringLiteral("HH:mm:ss")), line.server, line.text);
    if (line.times > 1)
        text += QStringLiteral(" (%1 times)").arg(line.times);
    return text;
}

QString ServersLog::text() const
{
    QStringList shownLines;
    shownLines.reserve(m_lines.size());
    for (const Line& line : m_lines)
        shownLines.append(shown(line));
    return shownLines.join(u'\n');
}

} // namespace keldrin
