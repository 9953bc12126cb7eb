// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/LinkMonitor.h"
#include "link/ReplyIntake.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace keldrin {

class SendQueue;

/// A saved server polled in the background. It keeps the same pieces the window keeps for the server
/// in its boxes, one set of its own: a socket, a send queue with its pacing and resend rules, the
/// scheduler's counters, the reply handling with the status parse and the automatic kicks, and the
/// link's state. The kicks follow the window's rules (ban list, ping limit), asked through rules.
/// Nothing runs by itself: tick() is the one-second scheduler, called by the owner's one timer.
class WatchedServer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    WatchedServer(const QString& name, ReplyHost& rules, Clock clock, QObject* parent = nullptr);
    ~WatchedServer() override;

    /// Where the server is and its password: none while it is awaited from the credential store
    /// (awaited), or when the store could not give one. The link starts, restarts with the new
    /// values, or stays quiet when it cannot be polled.
    void setTarget(const QString& address, const std::optional<QString>& password, bool awaited = false);
    /// While the window's own link serves this server the watcher is quiet: no socket, no queue.
    /// It starts afresh when resumed, as Go does.
    void setPaused(bool paused);
    /// Closes the link for good (until setTarget or setPaused change something).
    void stop();

    /// One tick of the scheduler: at most one datagram goes to the server.
    void tick();
    /// Queues a line typed for every server through this server's own queue. False when the server
    /// is not being polled (paused, no password, no address, socket closed after an error).
    bool queueForAll(const QString& line);

    QString name() const { return m_name; }
    QString address() const { return m_address; }
    bool isPaused() const { return m_paused; }
    /// True while the link is running (polling, or waiting to reconnect after an error).
    bool isActive() const { return m_link != nullptr; }
    /// The state in a few words: the link's own, or why the server is not polled.
    QString stateText() const;
    LinkMonitor::State linkState() const;
    /// What the last status table showed; empty, 0 and an invalid time before one.
    QString map() const;
    int players() const;
    int slotCount() const;
    QDateTime lastStatusAt() const;
    /// The link's queue, while it runs.
    const SendQueue* queue() const;
    /// The local port of the link's socket; 0 while there is none.
    quint16 localPort() const;
    /// Datagrams the link's socket received since the link last started.
    quint64 datagramsReceived() const;

    /// Ticks a link whose socket failed waits before it is opened again.
    static constexpr int kRetryTicks = 30;

Q_SIGNALS:
    /// Something a row shows changed (beyond the age of the last status).
    void changed();
    /// Something the servers' log says: a kick, a reply to a line sent to all, silence ...
    void event(const QString& text);

private:
    struct Link;
    class Host;

    void start();
    void restart();
    void onDatagram(const QByteArray& datagram);
    void onSocketError(const QString& description);
    void onQueued(int first, int last);
    void onUnqueued(int first, int last);
    void onQueueReset();
    void onHeadAnswered(const QString& line, const QByteArray& datagram);
    void noteState();

    QString m_name;
    QString m_address;
    QString m_password;
    bool m_configured = false;
    bool m_awaited = false; // its password is still to come from the credential store
    bool m_paused = false;
    bool m_stopped = false;
    bool m_silent = false; // the log said it went silent (or failed): it says so when it answers again
    Clock m_clock;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<Link> m_link;
    std::optional<LinkMonitor::State> m_shownState;
};

} // namespace keldrin
