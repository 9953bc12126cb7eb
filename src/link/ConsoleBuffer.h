// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// The console's text as the program keeps it: CR LF line breaks, each reply followed by one CR LF,
/// emptied when it grows past 10000 characters. The window shows it incrementally.
class ConsoleBuffer
{
public:
    static constexpr qsizetype kLimit = 10000;

    /// A reply's line ends as the console keeps them: every LF becomes CR LF, then every CR becomes
    /// CR LF (a lone LF ends as CR LF LF, a lone CR as CR LF, a CR LF as CR LF CR LF LF).
    static QString rewrite(const QString& reply);

    /// What an append did to the console.
    struct Change
    {
        bool cleared = false; // the console was emptied (the reply included)
        QString appended; // otherwise: the text added at its end
    };

    /// Appends the rewritten reply and one CR LF; empties the console when it is then past the limit.
    Change appendReply(const QString& reply);

    /// The administrator edited the box: removed characters went, added ones came. True when the box
    /// is then past the limit, and so emptied.
    bool userEdited(qsizetype removed, qsizetype added);

    /// The replies, as written into the box.
    const QString& text() const { return m_text; }
    /// The length of the whole box, whoever wrote it: the limit counts what was typed as well.
    qsizetype length() const { return m_text.size() + m_typed; }
    void clear()
    {
        m_text.clear();
        m_typed = 0;
    }

    /// How a piece of console text looks in the window: only CR LF breaks a line, as in a native
    /// multi-line edit box; a lone CR or LF shows nothing. Pieces cut after a CR LF join seamlessly.
    static QString displayText(const QString& consoleText);

private:
    QString m_text;
    qsizetype m_typed = 0; // net characters the administrator's edits added (negative when deleting)
};

} // namespace keldrin
