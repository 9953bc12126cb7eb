// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace keldrin {

/// The lines entered before in one typed box, stepped through with the arrow keys as in a shell.
class CommandHistory
{
public:
    static constexpr int kMaxLines = 200;

    /// Replaces the lines (oldest first), keeping the newest kMaxLines, and steps to the bottom.
    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }

    /// A line was entered: it becomes the newest unless it is empty or repeats the newest.
    /// Either way the next step up starts from the bottom again.
    void add(const QString& line);

    /// Up arrow, given what the box shows: the older line to show, or nothing at the oldest. From the
    /// bottom, a box that still shows the newest line (Enter keeps the text) skips to the one before.
    std::optional<QString> older(const QString& shown);
    /// Down arrow: the newer line to show; past the newest an empty box; nothing at the bottom.
    std::optional<QString> newer();

    /// How a line of this box goes to the server, when not as typed (the say box wraps it in a say
    /// command).
    void setSentAs(std::function<QString(const QString&)> command) { m_sentAs = std::move(command); }
    /// The lines that may be written to a file: every line but those that set or show a password,
    /// whether read as typed or as sent.
    QStringList linesToKeep() const;

private:
    std::function<QString(const QString&)> m_sentAs;
    QStringList m_lines;
    int m_position = 0; // m_lines.size() is the bottom, below the newest line
};

/// The history of a box from its file (CR LF lines in the code page, oldest first). unreadable, when
/// given, is set when the file exists but could not be read whole; it must then not be saved over.
QStringList loadHistory(const QString& path, bool* unreadable = nullptr);
/// Writes the lines of history that may be kept. No file is created when there is nothing to keep.
/// False when the file could not be written.
bool saveHistory(const QString& path, const CommandHistory& history);

} // namespace keldrin
