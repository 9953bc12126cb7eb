// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/WatchedServer.h"
#include "settings/SavedServers.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace keldrin {

class ReplyHost;

/// Every watched saved server, each a WatchedServer, driven by one timer: watching many servers
/// costs no more wake-ups than watching one. The server the window's own link serves (the focused
/// one) is never polled here as well.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    using Clock = WatchedServer::Clock;

    /// rules: the window's ban list, ping limit and in-game rule, which every watcher keeps.
    explicit ServerWatch(ReplyHost& rules, QObject* parent = nullptr);
    ~ServerWatch() override;

    /// The time of day, for the log and the age of a status; the system clock unless a test sets one.
    void setClock(Clock clock);
    /// False: the one-second timer is not started and tick() is left to the caller.
    void setAutoTick(bool automatic);

    /// Follows the saved servers and their marks: a watcher for each watched server (new, moved or
    /// with a new password: started afresh), none for the others.
    void follow(const QList<SavedServer>& servers);
    /// The window's link now serves the server at that address (empty: none); its watcher pauses
    /// and the one paused before resumes.
    void setFocused(const QString& address);
    QString focused() const { return m_focused; }

    /// The time of day by the watch's clock.
    QDateTime now() const { return m_clock(); }
    /// Adds a line of the log about name (a server's, or "all").
    void note(const QString& name, const QString& text);

    /// One second of every watcher.
    void tick();
    /// Queues line once on every watcher that is polling its server; returns their names.
    QStringList sendToAll(const QString& line);
    /// Stops every watcher: no socket is left open and the timer stops.
    void stopAll();

    QList<WatchedServer*> watchers() const { return m_watchers; }
    WatchedServer* watcher(const QString& name) const;
    const QTimer& timer() const { return m_timer; }

Q_SIGNALS:
    /// One line of the servers' log: the time, the server's name in brackets, what happened.
    void logged(const QString& line);
    /// A server's row changed.
    void serverChanged(const QString& name);
    /// A tick went by: the ages of the last status moved on.
    void ticked();

private:
    void updateTimer();

    ReplyHost& m_rules;
    Clock m_clock;
    QTimer m_timer;
    bool m_autoTick = true;
    bool m_stopped = false;
    QString m_focused;
    QList<WatchedServer*> m_watchers; // owned, in the order of the saved servers
};

} // namespace keldrin
