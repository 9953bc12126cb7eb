// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace keldrin {

/// The send queue: command lines waiting to go to the server, head first. It is the list model
/// behind the window's queue list, which shows password entries masked.
///
/// Pairing rule: a reply removes the head only if that head has been sent since it became the
/// head, so a reply that arrives while paused, the second datagram of a split reply or a late
/// answer to a resent command never drops a command that the server has not seen.
///
/// Resending: an unanswered head goes again on every tick, unless it changes the game (resendRule()):
/// such a head waits kWaitTicks ticks (kLoadWaitTicks for a level reload) for its reply, and is then
/// sent again, or first checked with a status query whose table shows whether it ran.
class SendQueue : public QAbstractListModel
{
    Q_OBJECT
public:
    /// The unmasked entry, for code that needs the command itself.
    static constexpr int CommandRole = Qt::UserRole + 1;

    explicit SendQueue(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const QString& at(int i) const { return m_entries.at(size_t(i)).text; }
    /// The slot that the line at i kicks, as kickedSlot reads it; read once, when the line is queued.
    std::optional<qint16> kickedSlotAt(int i) const { return m_entries.at(size_t(i)).kicked; }
    QStringList entries() const;

    /// The ordinary way to queue: prune repeated "status" entries, then append.
    void AddToQueue(const QString& command);
    /// Appends without pruning (start-up queries, re-query, user information, hotkey scripts).
    void appendDirect(const QString& command);
    /// Removes every "status" entry that follows an earlier "status" entry; one pass.
    void PruneStatus();

    /// The head, or nullptr when the queue is empty. It stays in the queue.
    const QString* head() const { return m_entries.empty() ? nullptr : &m_entries.front().text; }
    /// Records that the head went out to the server, so that the next reply may remove it.
    void markHeadSent();

    /// Ticks that an unanswered head that changes the game waits before it is sent again or checked:
    /// longer than a slow reply across the world takes.
    static constexpr int kWaitTicks = 5;
    /// The same for map and restart: a level reload keeps the server busy for 10 to 30 s, and requests
    /// sent meanwhile wait in its socket and all run afterwards, a resent restart included.
    static constexpr int kLoadWaitTicks = 30;
    /// One datagram of a tick: the head, or the status query that checks whether the head ran.
    struct Due
    {
        QString command;
        bool checksHead = false;
    };
    /// Called once per tick: what the tick sends, or nothing while the head waits for its reply.
    std::optional<Due> dueOnTick();
    /// The datagram that dueOnTick() gave went out.
    void markSent(const Due& due);
    /// True once a status query has gone out to check the head: the next status table decides.
    bool checkingHead() const { return m_checking; }
    /// A whole status table showed that the head did not run. A late or repeated answer to a status
    /// query sent before the head would show that too, so the head goes again (on the next tick) only
    /// when a second such table comes after a later check query went out; a table between the two
    /// counts for nothing. True when the head goes again.
    bool headDidNotRun();
    /// Removes the entry at row, which must not be the sent head.
    void removeAt(int row);
    /// Removes the head if it was sent: for a new server, to which its reply cannot come and which
    /// must not be sent what was meant for the last one.
    void dropSentHead();
    /// Removes the entries at rows (ascending, no repeats); the sent head is kept.
    void removeLines(const std::vector<int>& sortedRows);
    /// Called once per reply datagram: removes the head if it has been sent. True when removed.
    bool RemoveFirst();
    bool headSent() const { return m_headSent; }
    /// The line whose reply made the head the head; empty when the head came otherwise (into an empty
    /// queue, or past lines removed unsent). A kick's announcement goes out a tick before the kick, and
    /// once it is answered, this is all that tells the kick at the head from one typed alone.
    const QString& answeredBeforeHead() const { return m_answeredBeforeHead; }

    /// True when the queue holds a kick of the slot, sent or not. Kept by slot as entries come and go:
    /// a hostile table of thousands of banned rows asks this once a row.
    bool kickQueued(qint16 slot) const { return m_kicks.contains(slot); }
    /// True when any kick is queued.
    bool holdsKicks() const { return !m_kicks.isEmpty(); }

    /// Who queued a line: the server's session itself (its queries and polls, the automatic kicks) or
    /// the window (what the administrator typed, clicked, scripted or rotated).
    enum class Origin { Session, Window };
    /// While one lives, the lines queued are the window's.
    class WindowLines
    {
    public:
        explicit WindowLines(SendQueue& queue)
            : m_queue(queue)
            , m_was(std::exchange(queue.m_origin, Origin::Window))
        {
        }
        ~WindowLines() { m_queue.m_origin = m_was; }
        WindowLines(const WindowLines&) = delete;
        WindowLines& operator=(const WindowLines&) = delete;

    private:
        SendQueue& m_queue;
        Origin m_was;
    };
    Origin originAt(int i) const { return m_entries.at(size_t(i)).origin; }
    /// Removes the window's lines that wait unsent and gives them, oldest first.
    QStringList takeWindowLines();

    /// "password x" and "sv_privatepassword x" shown with one '*' per character after the word.
    static QString displayText(const QString& entry);

private:
    void removeEntries(const std::vector<int>& sortedRows);
    void newHead();
    struct Entry
    {
        QString text;
        std::optional<qint16> kicked;
        Origin origin = Origin::Session;
    };
    void counted(const Entry& entry, int change);

    std::deque<Entry> m_entries;
    Origin m_origin = Origin::Session; // of the lines queued now
    int m_statusCount = 0;
    QHash<qint16, int> m_kicks; // queued kicks by slot
    bool m_headSent = false;
    QString m_answeredBeforeHead;
    int m_waitTicks = 0; // ticks since the head was last sent
    bool m_checking = false;
    int m_didNotRunTables = 0; // tables of this check that showed the head did not run
    bool m_checkSentSinceTable = false; // a check query went out after the last of those tables
};

} // namespace keldrin
