// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandHistory.h"

#include "PasswordCommands.h"
#include "settings/ListFile.h"

#include <QFileInfo>

namespace keldrin {

// Keeps a bounded list of entered lines and a cursor into it; a cursor equal to the list size
// stands below the newest line. Replacing or adding lines puts the cursor back there, while
// older() and newer() move it. Saving filters the lines first, so the file can hold fewer than
// memory does.
void CommandHistory::setLines(const QStringList& lines)
{
    m_lines = lines.mid(qMax(0, int(lines.size()) - kMaxLines));
    m_position = int(m_lines.size());
}

void CommandHistory::add(const QString& line)
{
    if (!line.isEmpty() && (m_lines.isEmpty() || m_lines.constLast() != line)) {
        m_lines.append(line);
        if (m_lines.size() > kMaxLines)
            m_lines.removeFirst();
    }
    m_position = int(m_lines.size());
}

std::optional<QString> CommandHistory::older(const QString& shown)
{
    int next = m_position - 1;
    // With lines a and b and the box still showing b, next drops from 1 to 0 and a is returned.
    // The next > 0 test keeps a single line reachable, where the skip would give -1.
    if (m_position == m_lines.size() && next > 0 && m_lines.at(next) == shown)
        --next;
    if (next < 0)
        return std::nullopt;
    m_position = next;
    return m_lines.at(next);
}

std::optional<QString> CommandHistory::newer()
{
    if (m_position >= m_lines.size())
        return std::nullopt;
    ++m_position;
    return m_position == m_lines.size() ? QString() : m_lines.at(m_position);
}

QStringList CommandHistory::linesToKeep() const
{
    QStringList kept;
    for (const QString& line : m_lines) {
        if (!carriesPassword(line) && !(m_sentAs && carriesPassword(m_sentAs(line))))
            kept.append(line);
    }
    return kept;
}

QStringList loadHistory(const QString& path, bool* unreadable)
{
    return LoadList(path, unreadable);
}

bool saveHistory(const QString& path, const CommandHistory& history)
{
    const QStringList kept = history.linesToKeep();
    if (kept.isEmpty() && !QFileInfo::exists(path))
        return true;
    return SaveList(path, kept);
}

} // namespace keldrin
