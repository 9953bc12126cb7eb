// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SendQueue.h"

#include "ResendRule.h"

namespace keldrin {

namespace {
const QString kStatus = QStringLiteral("status");
}

SendQueue::SendQueue(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SendQueue::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant SendQueue::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const QString& entry = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(entry);
    case CommandRole:
        return entry;
    default:
        return {};
    }
}

QStringList SendQueue::entries() const
{
    QStringList lines;
    lines.reserve(size());
    for (const Entry& entry : m_entries)
        lines.append(entry.text);
    return lines;
}

void SendQueue::AddToQueue(const QString& command)
{
    PruneStatus();
    appendDirect(command);
}

void SendQueue::appendDirect(const QString& command)
{
    const int row = size();
    beginInsertRows({}, row, row);
    m_entries.push_back({command, kickedSlot(command), m_origin});
    counted(m_entries.back(), +1);
    if (row == 0) {
        m_answeredBeforeHead.clear();
        newHead();
    }
    endInsertRows();
}

QStringList SendQueue::takeWindowLines()
{
    QStringList lines;
    std::vector<int> rows;
    for (int i = m_headSent ? 1 : 0; i < size(); ++i) {
        if (m_entries[size_t(i)].origin == Origin::Window) {
            rows.push_back(i);
            lines.append(m_entries[size_t(i)].text);
        }
    }
    removeLines(rows);
    return lines;
}

void SendQueue::PruneStatus()
{
    // With at most one "status" queued there is nothing to prune; this keeps queuing O(1) on a
    // queue that has grown long while the server did not answer.
    if (m_statusCount < 2)
        return;
    std::vector<int> doomed;
    if (m_statusCount == 2) {
        // The usual case (a poll queued behind an unanswered one): the later of the two is the
        // last "status" from the tail, normally a few entries from the end.
        for (int i = size() - 1; i >= 0; --i) {
            if (m_entries[size_t(i)].text == kStatus) {
                doomed.push_back(i);
                break;
            }
        }
    } else {
        bool seen = false;
        for (int i = 0; i < size(); ++i) {
            if (m_entries[size_t(i)].text != kStatus)
                continue;
            if (seen)
                doomed.push_back(i);
            seen = true;
        }
    }
    removeEntries(doomed);
}

void SendQueue::removeEntries(const std::vector<int>& sortedRows)
{
    if (sortedRows.empty())
        return;
    // Rows scattered through a long queue (the kicks of a hostile table, say) go in one pass and one
    // reset of the views: a removal signal per row would make the work grow with the square.
    constexpr size_t kRowsRemovedOneByOne = 16;
    if (sortedRows.size() > kRowsRemovedOneByOne) {
        beginResetModel();
        size_t next = 0;
        size_t kept = 0;
        for (size_t r = 0; r < m_entries.size(); ++r) {
            if (next < sortedRows.size() && size_t(sortedRows[next]) == r) {
                counted(m_entries[r], -1);
                ++next;
            } else {
                m_entries[kept++] = std::move(m_entries[r]);
            }
        }
        m_entries.resize(kept);
        endResetModel();
        return;
    }
    // Remove runs of adjacent rows from the back so that earlier row numbers stay valid.
    auto it = sortedRows.rbegin();
    while (it != sortedRows.rend()) {
        int last = *it;
        int first = last;
        ++it;
        while (it != sortedRows.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        beginRemoveRows({}, first, last);
        for (int r = first; r <= last; ++r)
            counted(m_entries[size_t(r)], -1);
        m_entries.erase(m_entries.begin() + first, m_entries.begin() + last + 1);
        endRemoveRows();
    }
}

bool SendQueue::RemoveFirst()
{
    if (m_entries.empty() || !m_headSent)
        return false;
    beginRemoveRows({}, 0, 0);
    counted(m_entries.front(), -1);
    m_answeredBeforeHead = std::move(m_entries.front().text);
    m_entries.pop_front();
    newHead();
    endRemoveRows();
    return true;
}

void SendQueue::removeAt(int row)
{
    removeLines({row});
}

void SendQueue::dropSentHead()
{
    // As if answered: the line is kept as the one before the head, so a kick it announced is still
    // known as such.
    RemoveFirst();
}

void SendQueue::removeLines(const std::vector<int>& sortedRows)
{
    std::vector<int> rows;
    rows.reserve(sortedRows.size());
    for (const int row : sortedRows) {
        if (row >= 0 && row < size() && !(row == 0 && m_headSent))
            rows.push_back(row);
    }
    const bool headGoes = !rows.empty() && rows.front() == 0;
    removeEntries(rows);
    if (headGoes) {
        m_answeredBeforeHead.clear();
        newHead();
    }
}

void SendQueue::counted(const Entry& entry, int change)
{
    if (entry.text == kStatus) {
        m_statusCount += change;
        return;
    }
    if (!entry.kicked)
        return;
    int& kicks = m_kicks[*entry.kicked];
    kicks += change;
    if (kicks <= 0)
        m_kicks.remove(*entry.kicked);
}

void SendQueue::newHead()
{
    m_headSent = false;
    m_waitTicks = 0;
    m_checking = false;
    m_didNotRunTables = 0;
    m_checkSentSinceTable = false;
}

void SendQueue::markHeadSent()
{
    m_headSent = !m_entries.empty();
    m_waitTicks = 0;
}

std::optional<SendQueue::Due> SendQueue::dueOnTick()
{
    if (m_entries.empty())
        return std::nullopt;
    const QString& head = m_entries.front().text;
    if (!m_headSent)
        return Due {head};
    const Resend rule = resendRule(head);
    if (rule == Resend::EveryTick)
        return Due {head};
    // The check is a query: it goes again every tick until a reply comes.
    if (m_checking)
        return Due {kStatus, true};
    // A map load is checked no sooner than a restart is sent again: the status query could not be
    // answered before the load ends, and one more would wait in the server's socket for every tick.
    if (++m_waitTicks < (reloadsLevel(head) ? kLoadWaitTicks : kWaitTicks))
        return std::nullopt;
    if (rule == Resend::AfterStatus)
        return Due {kStatus, true};
    return Due {head};
}

void SendQueue::markSent(const Due& due)
{
    if (due.checksHead) {
        m_checking = !m_entries.empty();
        m_checkSentSinceTable = m_checking;
    } else
        markHeadSent();
}

bool SendQueue::headDidNotRun()
{
    // UDP numbers nothing: two tables that come together may be one datagram twice, or an old answer
    // followed by the check's own. Sending a kick again on an old table could kick whoever took the slot.
    if (!m_checking || !m_checkSentSinceTable)
        return false;
    m_checkSentSinceTable = false;
    if (++m_didNotRunTables < 2)
        return false;
    newHead();
    return true;
}

QString SendQueue::displayText(const QString& entry)
{
    for (const QLatin1String word : {QLatin1String("password "), QLatin1String("sv_privatepassword ")}) {
        if (entry.startsWith(word))
            return entry.left(word.size()) + QString(entry.size() - word.size(), u'*');
    }
    return entry;
}

} // namespace keldrin
