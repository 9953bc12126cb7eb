// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace keldrin {

/// The servers' log: what happened where, one line each. A server's changes of state that repeat
/// (a server flipping between two replies, say) are folded into the line that said it last, with a
/// count, and state lines are the first to go when the log is full: no server can push a kick or the
/// reply to a line sent to all out of the log by changing its state.
class ServersLog
{
public:
    enum class Kind {
        State, // silent, password refused, answering again ...
        Kept, // kicks, replies to lines sent to all, what was sent to all: never pushed out by state lines
    };
    struct Line
    {
        QDateTime at; // the last time it was said
        QString server;
        QString text;
        Kind kind = Kind::Kept;
        int times = 1;
    };

    static constexpr int kMaxLines = 200;
    /// How far back a server's state line is looked for, to be folded into: its last few state lines.
    static constexpr int kFoldDepth = 4;

    /// Adds a line, or folds it into one that said the same of that server's state; false when it was
    /// folded.
    bool add(const QDateTime& at, const QString& server, const QString& text, Kind kind);

    const QList<Line>& lines() const { return m_lines; }
    /// A line as shown: "HH:mm:ss [server] text", and "(N times)" after a folded one.
    static QString shown(const Line& line);
    /// The whole log as shown, oldest first.
    QString text() const;
    /// Counts every change, so that a view redraws only when something changed.
    quint64 revision() const { return m_revision; }

private:
    QList<Line> m_lines;
    quint64 m_revision = 0;
};

} // namespace keldrin
