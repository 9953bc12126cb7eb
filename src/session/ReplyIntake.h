// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/ConsoleBuffer.h"
#include "link/ResendRule.h"
#include "players/PlayerList.h"
#include "session/AutoKick.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace keldrin {

class SendQueue;
struct WindowState;

/// What the reply handling reads from, and tells, the window around it.
class ReplyHost
{
public:
    virtual ~ReplyHost() = default;
    /// The title of the window in front.
    virtual QString foregroundWindowTitle() = 0;
    /// "Stop when ingame" (Check2).
    virtual bool stopWhenInGame() = 0;
    /// "High Ping kick" (Check1).
    virtual bool highPingKick() = 0;
    /// The ping limit as shown (MinPing).
    virtual QString minPingText() = 0;
    /// The banned addresses, in list order.
    virtual QStringList bans() = 0;
    /// A user-information dump, exactly as received.
    virtual void showUserInfo(const QString& dump) = 0;
};

/// The server's map list as the window shows it: at most 25 entries and the current map selected.
struct MapListState
{
    static constexpr int kMaxEntries = 25;
    QStringList entries;
    int selected = -1;
    /// Counts refills and selection changes, so that the window mirrors only what changed.
    quint64 revision = 0;
};

/// The whole handling of one reply datagram, in order: the queue's head, the console, the three
/// server variables, the status table (player list, ban and ping kicks, map selection) and the
/// user-information dump. No widget is involved: the window calls handleDatagram() and mirrors
/// the console, the player list and the map list that this object keeps.
class ReplyIntake
{
public:
    ReplyIntake(WindowState& state, SendQueue& queue, ReplyHost& host);

    enum class Outcome {
        Handled,
        /// Reading the reply or updating the console failed: the connection error of the window.
        ConsoleFailed,
    };

    Outcome handleDatagram(const QByteArray& datagram);

    /// Refills the map list from mapListReply (trimmed of outer blanks and stored back).
    void FillMapList();
    /// Rebuilds the player list for sv_maxclients slots; false with no slots.
    bool InitList(qint16 sv_maxclients);
    /// The status table of a reply whose LF line ends are already CR LF, header included.
    void ParseStatus(const QString& text);

    ConsoleBuffer& console() { return m_console; }
    /// What the last handleDatagram() did to the console.
    const ConsoleBuffer::Change& consoleChange() const { return m_consoleChange; }
    PlayerList& players() { return m_players; }
    const MapListState& mapList() const { return m_mapList; }
    /// The map the last whole status table named; empty before one.
    QString lastStatusMap() const;
    /// Counts the status tables read into the player list.
    quint64 tablesRead() const { return m_tablesRead; }
    /// Counts the whole status tables received, whether or not they reached the player list.
    quint64 wholeTables() const { return m_wholeTables; }
    /// The last whole status table, header and CR LF line ends included; empty before one.
    const QString& lastWholeTable() const { return m_lastWholeTable; }

    static const QString kConnectionError;

private:
    struct RowRules
    {
        BanList bans;
        PingRule ping;
    };
    std::optional<QString> assembleStatusTable(const QString& crlfText, bool startsTable);
    void pairWithHead(const std::optional<QString>& wholeTable, bool partOfTable);
    void dropKicksOfChangedSlots(const QString& wholeTable);
    void handleCvar(const QString& crlfText);
    bool ParseStatusRow(QStringView line, std::optional<RowRules>& rules, const QSet<qint16>& listedTwice);
    void selectMap(const QString& name);

    WindowState& st;
    SendQueue& m_queue;
    ReplyHost& m_host;
    ConsoleBuffer m_console;
    ConsoleBuffer::Change m_consoleChange;
    PlayerList m_players;
    MapListState m_mapList;
    // The last whole status table, which tells who sat in each slot and which map played before a
    // kick or a map change; neither a rebuild of the player list nor a table cut short changes it.
    QString m_lastWholeTable;
    std::optional<TableOccupants> m_lastOccupants; // of m_lastWholeTable, when it was read for kicks
    QString m_tablePart; // a status table whose closing empty line has not come yet
    quint64 m_tablesRead = 0;
    quint64 m_wholeTables = 0;
};

} // namespace keldrin
