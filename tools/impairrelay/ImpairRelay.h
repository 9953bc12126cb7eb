// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <map>
#include <memory>

class QTimer;
class QUdpSocket;

namespace keldrin::relay {

/// How one direction of the link mistreats the datagrams that cross it.
struct Impairment
{
    double loss = 0; // share of datagrams dropped, 0 to 1
    int delayMs = 0; // one-way delay of every datagram
    int jitterMs = 0; // the delay varies evenly within +/- this
    double duplicate = 0; // share of datagrams delivered twice
    double reorder = 0; // share of datagrams held back, so that later ones overtake them
    int holdMs = 0; // how much longer a held-back datagram waits

    /// "loss=5%,delay=300,jitter=100,dup=5%,reorder=10%,hold=1500"; any subset, in any order. Shares
    /// may be written as 0.05 or 5%. False, with the reason, for a key or value it does not know.
    static bool parse(const QString& text, Impairment* out, QString* error);
    QString toString() const;
};

/// The fate of one datagram: when each copy is delivered, in ms after it arrived; none when lost.
struct Fate
{
    QList<int> deliveries;
    bool heldBack = false;
};

/// The decisions for one direction, from a seed and nothing else: the n-th datagram always meets the
/// same fate, whatever the other direction carries and whenever it arrives.
class ImpairPlan
{
public:
    ImpairPlan(const Impairment& impairment, quint64 seed);
    Fate next();

private:
    Impairment m_impairment;
    QRandomGenerator m_random;
};

/// Counts for one direction.
struct DirectionStats
{
    int in = 0; // datagrams that reached the relay
    int lost = 0;
    int duplicated = 0;
    int heldBack = 0;
    int out = 0; // copies sent on
};

/// A UDP relay on one local port in front of one server. Every client (address and port) gets an
/// upstream socket of its own, so the server sees one peer per client, as through a NAT.
class ImpairRelay : public QObject
{
    Q_OBJECT
public:
    enum Direction { ToServer, ToClient };

    ImpairRelay(const Impairment& toServer, const Impairment& toClient, quint64 seed, QObject* parent = nullptr);
    ~ImpairRelay() override;

    /// Listens on address:port (0: a free port) and relays to server:serverPort.
    bool start(const QHostAddress& address, quint16 port, const QHostAddress& server, quint16 serverPort,
               QString* error);
    quint16 port() const;
    const DirectionStats& stats(Direction d) const { return m_stats[d]; }

Q_SIGNALS:
    /// Every datagram that reaches the relay, before its fate is decided.
    void arrived(keldrin::relay::ImpairRelay::Direction direction, const QByteArray& datagram);

private:
    struct Client;
    struct Pending
    {
        QUdpSocket* from;
        QHostAddress to;
        quint16 toPort;
        QByteArray data;
    };
    void readClients();
    void readServer(Client* client);
    void schedule(Direction d, QUdpSocket* from, const QHostAddress& to, quint16 toPort, const QByteArray& data);
    void deliverDue();

    ImpairPlan m_plans[2];
    DirectionStats m_stats[2];
    std::unique_ptr<QUdpSocket> m_listen;
    std::map<QString, std::unique_ptr<Client>> m_clients;
    QHostAddress m_server;
    quint16 m_serverPort = 0;
    // Ordered by due time, then by arrival, so that copies due at the same moment keep their order.
    std::map<std::pair<qint64, quint64>, Pending> m_pending;
    quint64 m_sequence = 0;
    QElapsedTimer m_clock;
    QTimer* m_timer = nullptr;
};

} // namespace keldrin::relay
