// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RateLimiter.h"
#include "SimGame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUdpSocket>
#include <functional>

namespace keldrin::sim {

/// The simulated game server on a real UDP socket bound to 127.0.0.1.
class SimServer : public QObject
{
    Q_OBJECT
public:
    struct Faults
    {
        /// Drop every request (a server that has gone away).
        bool silent = false;
        /// Answer this many requests, then drop all; negative: never stop.
        int dropAfter = -1;
        /// Commands, by first word in lower case, that run but whose replies are lost on the way
        /// back: the worst case for a command that must not run twice.
        QByteArrayList repliesLost;
        /// Commands, by first word, whose next request is lost on the way in: each entry loses one.
        QByteArrayList requestsLost;
    };

    explicit SimServer(const SimOptions& options, QObject* parent = nullptr);
    /// Binds 127.0.0.1:port (0: a free port). False with errorString() set when it fails.
    bool listen(quint16 port);
    quint16 port() const { return m_socket.localPort(); }
    QString errorString() const { return m_socket.errorString(); }
    void setFaults(const Faults& faults) { m_faults = faults; }
    /// The time in ms that the rate limits and the game go by; a steady clock from the start unless a
    /// test gives its own.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    /// Logs every request (without its password) to stderr.
    void setVerbose(bool verbose) { m_verbose = verbose; }
    /// How long a level load (a map change or a restart) keeps the server busy: it reads nothing
    /// meanwhile (requests wait in its socket and all run afterwards) and answers with the load log
    /// at the end.
    void setMapLoadMs(int ms) { m_mapLoadMs = ms; }
    SimGame& game() { return m_game; }

Q_SIGNALS:
    /// A command line that the server ran (password accepted, not rate limited).
    void executed(const QByteArray& command);

private:
    void readPending();
    void log(const QString& text) const;

    SimGame m_game;
    QUdpSocket m_socket;
    RateLimiter m_perAddress;
    RateLimiter m_badPasswords;
    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
    Faults m_faults;
    int m_answered = 0;
    bool m_verbose = false;
    int m_mapLoadMs = 0;
    bool m_busy = false;
};

} // namespace keldrin::sim
