// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResendRule.h"

#include "players/StatusTable.h"

#include <algorithm>

namespace keldrin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kFirstRowLine = 4; // after the header, the map line, the titles and the rule

bool startsComment(QStringView line, qsizetype i)
{
    return line.at(i) == u'/' && i + 1 < line.size() && line.at(i + 1) == u'/';
}

// Calls visit(row) for each row of a whole status table up to its closing empty line, until visit
// returns true. A row that cannot be cut cannot be told to be any slot's, and is passed over.
template<typename Visit>
void forEachRow(QStringView table, Visit visit)
{
    qsizetype at = 0;
    for (int line = 0; at <= table.size(); ++line) {
        const qsizetype end = table.indexOf(kCrLf, at);
        if (end < 0)
            return;
        const QStringView text = table.mid(at, end - at);
        at = end + kCrLf.size();
        if (line < kFirstRowLine)
            continue;
        if (text.isEmpty())
            return;
        if (std::optional<StatusLine> row = cutStatusLine(text); row && visit(*row))
            return;
    }
}

// The first row of a slot in a whole status table; empty when the table does not list the slot.
std::optional<StatusLine> slotRow(QStringView table, qint16 slot)
{
    std::optional<StatusLine> found;
    forEachRow(table, [&](StatusLine& row) {
        if (slotNumber(row.slotText) != slot)
            return false;
        found = std::move(row);
        return true;
    });
    return found;
}

bool samePlayer(const StatusLine& now, const StatusLine& before)
{
    return now.state == StatusLine::State::Playing && before.state != StatusLine::State::Zombie
        && now.name == before.name && now.address == before.address;
}

} // namespace

QVarLengthArray<QStringView, 2> consoleWords(QStringView line, int maxWords)
{
    QVarLengthArray<QStringView, 2> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (words.size() < maxWords) {
        while (i < n && line.at(i).unicode() <= u' ')
            ++i;
        if (i >= n || startsComment(line, i))
            break;
        if (line.at(i) == u'"') {
            const qsizetype start = ++i;
            while (i < n && line.at(i) != u'"')
                ++i;
            words.append(line.mid(start, i - start));
            if (i < n)
                ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && line.at(i).unicode() > u' ' && line.at(i) != u'"' && !startsComment(line, i))
            ++i;
        words.append(line.mid(start, i - start));
    }
    return words;
}

Resend resendRule(QStringView command)
{
    const QStringView first = consoleWords(command, 1).value(0);
    if (first.compare(u"map", Qt::CaseInsensitive) == 0 || first.compare(u"clientkick", Qt::CaseInsensitive) == 0)
        return Resend::AfterStatus;
    if (first.compare(u"say", Qt::CaseInsensitive) == 0 || first.compare(u"restart", Qt::CaseInsensitive) == 0)
        return Resend::AfterWait;
    return Resend::EveryTick;
}

bool reloadsLevel(QStringView command)
{
    const auto words = consoleWords(command, 1);
    return !words.isEmpty()
        && (words.at(0).compare(u"map", Qt::CaseInsensitive) == 0
            || words.at(0).compare(u"restart", Qt::CaseInsensitive) == 0);
}

std::optional<qint16> kickedSlot(QStringView command)
{
    // The first word alone rules out nearly every line, a long say among them, without reading on.
    const auto first = consoleWords(command, 1);
    if (first.isEmpty() || first.at(0).compare(u"clientkick", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto words = consoleWords(command, 2);
    if (words.size() < 2)
        return std::nullopt;
    // The server takes digits only: a sign or a blank makes it a bad slot number.
    const QStringView number = words.at(1);
    if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return slotNumber(number);
}

bool isWholeStatusTable(QStringView statusText)
{
    // The closing empty line is a line break right after another one, from the rule line's end on.
    qsizetype end = -kCrLf.size();
    for (int line = 0; line < kFirstRowLine; ++line) {
        end = statusText.indexOf(kCrLf, end + kCrLf.size());
        if (end < 0)
            return false;
    }
    return statusText.indexOf(QStringLiteral("\r\n\r\n"), end) >= 0;
}

bool statusShowsItRan(QStringView command, QStringView statusText, QStringView statusBefore)
{
    const auto words = consoleWords(command, 2);
    if (words.value(0).compare(u"map", Qt::CaseInsensitive) == 0) {
        // The server loads the map its word names, quotes removed.
        const QStringView wanted = words.value(1);
        const std::optional<QString> shown = statusMapName(statusText);
        const std::optional<QString> before = statusMapName(statusBefore);
        return shown && shown->compare(wanted, Qt::CaseInsensitive) == 0
            && (!before || before->compare(wanted, Qt::CaseInsensitive) != 0);
    }

    const std::optional<qint16> slot = kickedSlot(command);
    if (!slot)
        return true; // the server refuses it; sending it again would change nothing
    const std::optional<StatusLine> now = slotRow(statusText, *slot);
    if (!now)
        return true;
    const std::optional<StatusLine> before = slotRow(statusBefore, *slot);
    return !before || !samePlayer(*now, *before);
}

QList<StatusLine> wholeTableRows(QStringView table)
{
    QList<StatusLine> rows;
    forEachRow(table, [&rows](StatusLine& row) {
        rows.append(std::move(row));
        return false;
    });
    return rows;
}

TableOccupants::TableOccupants(QStringView table)
    : m_known(!table.isEmpty())
{
    // The first row of a slot is the one that counts, as for a single slot's lookup; a zombie's row
    // still takes its slot's place, so that a later row of the same number cannot stand in for it.
    forEachRow(table, [this](StatusLine& row) {
        if (const std::optional<qint16> slot = slotNumber(row.slotText); slot && !m_rows.contains(*slot))
            m_rows.insert(*slot, std::move(row));
        return false;
    });
}

const StatusLine* TableOccupants::occupant(qint16 slot) const
{
    const auto it = m_rows.constFind(slot);
    if (it == m_rows.constEnd() || it->state == StatusLine::State::Zombie)
        return nullptr;
    return &*it;
}

bool slotChangedHands(qint16 slot, const TableOccupants& now, const TableOccupants& before)
{
    if (!before.known())
        return false;
    const StatusLine* const holder = now.occupant(slot);
    const StatusLine* const earlier = before.occupant(slot);
    if (!holder || !earlier)
        return (holder != nullptr) != (earlier != nullptr);
    // Connecting and playing are the same person: a banned player is kicked while still connecting.
    return holder->name != earlier->name || holder->address != earlier->address;
}

} // namespace keldrin
