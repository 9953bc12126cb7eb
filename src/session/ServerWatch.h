// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/RconLink.h"
#include "session/ServerSession.h"
#include "session/ServersLog.h"
#include "settings/SavedServers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

namespace keldrin {

class PlayerRecords;
class ReplyHost;
class TeamDatabase;

/// Every server Keldrin talks to, one ServerSession each: the watched saved servers and the one the
/// window shows. One server is one session however its address is spelled. One timer drives every
/// session the window does not send for, so watching many servers costs no more wake-ups than one.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    using Clock = ServerSession::Clock;

    /// rules: the window's ban list, ping limit and in-game rule, which every session keeps.
    explicit ServerWatch(ReplyHost& rules, QObject* parent = nullptr);
    ~ServerWatch() override;

    /// The time of day, for the log and the age of a status; the system clock unless a test sets one.
    void setClock(Clock clock);
    /// False: the one-second timer is not started and tick() is left to the caller.
    void setAutoTick(bool automatic);
    /// The resolver of every session made from now on (tests); empty for the system's.
    void setHostLookup(RconLink::HostLookup lookup);

    /// Where every session records the players of its whole status tables; nullptr for nowhere.
    /// Not owned: it must outlive the watch, or be set to nullptr first.
    void setRecords(PlayerRecords* records) { m_records = records; }
    PlayerRecords* records() const { return m_records; }
    /// Where every session also writes its whole status tables when a team database is set; nullptr
    /// for none. Not owned, as with the records.
    void setTeam(TeamDatabase* team) { m_team = team; }
    /// The server as its records name it: its saved name, else host:port.
    QString recordName(const ServerSession* session) const;

    /// Follows the saved servers and their marks: a polled session for each watched server (new,
    /// moved or with a new password: started afresh), none for the others.
    void follow(const QList<SavedServer>& servers);

    /// The session of the server at address, whatever the spelling; nullptr when there is none.
    ServerSession* sessionFor(const QString& address) const;
    /// A new session, unwatched and not started, for the window (before the first Go: no address).
    ServerSession* open();
    /// The session the window shows; tells the one it showed before that it is no longer shown.
    void setShown(ServerSession* session);
    ServerSession* shown() const { return m_shown; }
    /// The window leaves session for another: a watched one goes on; an unwatched one is closed and
    /// let go, its unsent lines dropped. Gives how many lines of the window were dropped.
    int release(ServerSession* session);

    /// The time of day by the watch's clock.
    QDateTime now() const { return m_clock(); }
    /// Adds a line of the log about name (a server's, or "all").
    void note(const QString& name, const QString& text, ServersLog::Kind kind = ServersLog::Kind::Kept);
    const ServersLog& log() const { return m_log; }

    /// One second of every session the window does not send for.
    void tick();
    /// Queues line once on every watched server that answers now, but the one the window sends for;
    /// returns their names, and in missed the names of those that do not answer.
    QStringList sendToAll(const QString& line, QStringList* missed = nullptr);
    /// Closes every session: no socket is left open and the timer stops.
    void stopAll();

    /// The watched sessions, in the order of the saved servers.
    QList<ServerSession*> watchers() const;
    ServerSession* watcher(const QString& name) const;
    /// The name of the saved server a watched one duplicates (another spelling of its address), or empty.
    QString duplicateOf(const QString& name) const { return m_duplicates.value(name); }
    const QTimer& timer() const { return m_timer; }
    /// Makes the timer follow what the sessions need; called when the window's sending changes.
    void updateTimer();

Q_SIGNALS:
    /// One line of the servers' log: the time, the server's name in brackets, what happened.
    void logged(const QString& line);
    /// A server's row changed.
    void serverChanged(const QString& name);
    /// A tick went by: the ages of the last status moved on.
    void ticked();
    /// The window's own server was found, once its name was looked up, to be the watched one: the
    /// window should show that session rather than poll the server a second time.
    void shownIsWatched(keldrin::ServerSession* watched);

private:
    ServerSession* make();
    void onEvent(ServerSession* session, ServerSession::Event kind, const QString& text);
    void checkDuplicates();
    void letGo(ServerSession* session);

    ReplyHost& m_rules;
    Clock m_clock;
    QTimer m_timer;
    bool m_autoTick = true;
    bool m_stopped = false;
    RconLink::HostLookup m_lookup;
    PlayerRecords* m_records = nullptr;
    TeamDatabase* m_team = nullptr;
    QList<SavedServer> m_saved; // as last followed: the names of the servers the window goes to
    QList<ServerSession*> m_sessions; // owned: the watched ones in the order of the saved servers, then the rest
    ServerSession* m_shown = nullptr;
    ServersLog m_log;
    QHash<QString, QString> m_duplicates; // watched name -> the watched name it duplicates
    QHash<QString, QString> m_duplicateAddress; // of those found once looked up: the address then
    QHash<QString, QString> m_duplicateOfAddress; // and the address of the one it duplicated then
};

} // namespace keldrin
