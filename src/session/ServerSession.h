// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/LinkMonitor.h"
#include "link/RconLink.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "session/ReplyIntake.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace keldrin {

/// Everything about one game server Keldrin talks to: where it is and its password, the socket, the
/// send queue with its pacing and resend rules, the scheduler's counters, the reply handling with its
/// last whole status table, the player list and ping history, the automatic kicks, the link's state
/// and what the servers' log says of it. The window's server and every watched server are each one
/// of these; lines queued here go to this server and no other.
///
/// Nothing runs by itself: tick() is the one-second scheduler, called by whoever drives the session
/// (the window's timer while the window sends for it, the watch's timer otherwise).
class ServerSession : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    /// rules: the ban list, ping limit and in-game rule the automatic kicks follow.
    ServerSession(ReplyHost& rules, Clock clock, QObject* parent = nullptr);
    ~ServerSession() override;

    /// Where the server is ("host:port" as typed) and its password; empty while unknown. A link that
    /// runs goes on with the values it started with until start().
    void setTarget(const QString& address, const QString& password);
    QString address() const { return m_address; }
    QString password() const { return m_password; }
    /// The saved server this session serves, for the log and the servers' rows; empty for a server
    /// only the window knows.
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    /// Aims a new socket at the address and begins as Go does: the counters from zero, the password
    /// for every datagram, the four start-up queries. False, with the reason, when the address cannot
    /// be used.
    bool start(QString* error = nullptr);
    /// Closes the socket; what is queued stays.
    void close();
    bool isOpen() const { return m_socket.isOpen(); }
    /// True once start() has aimed the socket at the address at least once.
    bool started() const { return m_started; }

    /// Kept polling by the watch, the window's Go or not: status every ten seconds, automatic kicks,
    /// a new socket after a failure. An unwatched session runs only while the window sends for it.
    void setWatched(bool watched);
    bool watched() const { return m_watched; }
    /// Its password is still to come from the credential store.
    void setAwaited(bool awaited) { m_awaited = awaited; }
    /// The window sends for this session: its timer ticks it, with the message rotator, and a socket
    /// error is the window's to show. Otherwise the window's lines wait aside (held) until it sends
    /// again, and a watched session goes on with its own work.
    void setWindowSending(bool sending);
    bool windowSending() const { return m_windowSending; }
    /// The window shows this session: a user-information dump is shown, and console and player list
    /// are left for the window to take.
    void setShown(bool shown)
    {
        m_shown = shown;
        m_socket.setReadBudget(shown ? -1 : kBackgroundDatagramsPerTick);
    }
    bool shown() const { return m_shown; }

    /// One reply datagram from the server, as the socket hands it over.
    void handleDatagram(const QByteArray& datagram);
    /// One second of the scheduler: at most one datagram goes to the server.
    TickDisplay tick(const RotatorSource& rotator = {});
    /// Queues a line typed for every server; its reply goes to the log. False when the server is not
    /// being polled or does not answer now (the line would wait unseen).
    bool queueForAll(const QString& line);
    /// Removes every line the window queued that has not gone out yet, held ones too; gives how many.
    int dropWindowLines();
    /// Moves the window's lines that wait unsent aside, to wait for the window's next Go.
    void holdWindowLines() { m_held += m_queue.takeWindowLines(); }
    /// Queues the held lines again, for a watched server the window leaves: they go to it without the window.
    void sendHeldLines() { adoptWindowLines(std::exchange(m_held, {})); }
    /// Adds lines of the window, as queued before (the lines queued before the first Go).
    void adoptWindowLines(const QStringList& lines);

    WindowState& state() { return m_state; }
    SendQueue& queue() { return m_queue; }
    const SendQueue& queue() const { return m_queue; }
    ReplyIntake& intake() { return m_intake; }
    LinkMonitor& monitor() { return m_monitor; }
    const LinkMonitor& monitor() const { return m_monitor; }
    RconLink& socket() { return m_socket; }

    /// The state in a few words, for the servers' rows.
    QString stateText() const;
    LinkMonitor::State linkState() const { return m_monitor.state(); }
    /// What the last whole status table showed; empty, 0 and an invalid time before one.
    QString map() const { return m_intake.lastStatusMap(); }
    int players() const { return m_lastTablePlayers; }
    int slotCount() const { return m_state.maxClients; }
    QDateTime lastStatusAt() const { return m_monitor.lastStatusAt(); }
    quint16 localPort() const { return m_socket.localPort(); }
    quint64 datagramsReceived() const { return m_socket.datagramsReceived(); }
    /// True while the link runs: a socket open, or a watched one waiting to open it again.
    bool isActive() const { return m_socket.isOpen() || (m_watched && m_retryIn > 0); }

    /// Datagrams a second a session the window does not show reads at most: a server answers one
    /// request a second, with a few datagrams at most; beyond that it floods.
    static constexpr int kBackgroundDatagramsPerTick = 64;
    /// Ticks a watched session whose socket failed waits before it is opened again.
    static constexpr int kRetryTicks = 30;

    /// What the servers' log is told.
    enum class Event {
        State, // went silent, refused the password, answering again ...
        Kick, // an automatic kick that the server answered
        ForAll, // the reply to a line sent to all
    };

Q_SIGNALS:
    /// A reply datagram was handled (outcome: the reply handling's).
    void replied(const QByteArray& datagram, ReplyIntake::Outcome outcome);
    /// A whole status table came (intake().lastWholeTable()), the one moment its players are known.
    void tableRead(const QString& wholeTable);
    /// The socket failed while the window sent for this session.
    void failed(const QString& description);
    /// Something a servers' row shows changed.
    void changed();
    /// A line for the servers' log.
    void happened(ServerSession::Event kind, const QString& text);

private:
    class Host;
    struct Kick
    {
        QString line;
        qint16 slot = 0;
        QString ip;
        QString reason;
    };

    void onSocketError(const QString& description);
    void onQueued(int first, int last);
    void onUnqueued(int first, int last);
    void onQueueReset();
    void onHeadAnswered(const QString& line, const QByteArray& datagram);
    void noteState();
    bool send(const QString& command);

    QString m_address;
    QString m_password;
    QString m_name;
    Clock m_clock;
    std::unique_ptr<Host> m_host;
    WindowState m_state;
    SendQueue m_queue;
    ReplyIntake m_intake;
    LinkMonitor m_monitor;
    bool m_started = false;
    bool m_watched = false;
    bool m_awaited = false;
    bool m_windowSending = false;
    bool m_shown = false;
    int m_retryIn = 0;
    int m_lastTablePlayers = 0;
    QStringList m_held;
    QStringList m_forAll; // lines sent to all that wait for their reply
    QList<Kick> m_kicks; // automatic kicks queued and not yet answered
    std::optional<QString> m_answeredHead; // the head a reply is removing
    bool m_queuingForAll = false;
    bool m_silent = false; // the log said it went silent: it says so when it answers again
    std::optional<LinkMonitor::State> m_loggedState;
    RconLink m_socket; // last: it goes first, before anything its signals reach
};

} // namespace keldrin
