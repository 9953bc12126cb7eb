// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImpairRelay.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

namespace keldrin::relay {

namespace {

// Passes UDP datagrams between clients and one server while a seeded plan for each direction
// loses, delays, duplicates or holds them back. Both read handlers drain their socket into
// schedule(), which asks the direction's plan for a fate and files the surviving copies in
// m_pending by due time. deliverDue() sends what is due and arms the single-shot timer for the
// earliest entry left. Both directions share that queue, the clock and the timer, and nothing is
// read until start() has bound the listening socket.
bool parseShare(QString value, double* out)
{
    const bool percent = value.endsWith(u'%');
    if (percent)
        value.chop(1);
    bool ok = false;
    double v = value.toDouble(&ok);
    if (!ok)
        return false;
    if (percent)
        v /= 100.0;
    if (v < 0 || v > 1)
        return false;
    *out = v;
    return true;
}

// Takes whole milliseconds from 0 to 600000. The ceiling also keeps sums of parsed values, such as
// delay + jitter + hold, well inside an int.
bool parseMs(const QString& value, int* out)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < 0 || v > 600000)
        return false;
    *out = v;
    return true;
}

// Feeds in both halves of the seed, low word first, so that the upper 32 bits count too.
QRandomGenerator seeded(quint64 seed)
{
    const quint32 words[2] = {quint32(seed), quint32(seed >> 32)};
    return QRandomGenerator(words);
}

QString share(double v)
{
    return QString::number(v * 100.0, 'g', 4) + u'%';
}

} // namespace

// Works on a local copy, so *out keeps its old value on failure. Empty text gives the defaults,
// and the last of repeated keys wins.
bool Impairment::parse(const QString& text, Impairment* out, QString* error)
{
    Impairment result;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        // Without '=' eq is -1: left(-1) returns the whole item as the key, and the empty value is
        // refused by both number parsers.
        const qsizetype eq = item.indexOf(u'=');
        const QString key = item.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("loss"))
            ok = parseShare(value, &result.loss);
        else if (key == QLatin1String("dup"))
            ok = parseShare(value, &result.duplicate);
        else if (key == QLatin1String("reorder"))
            ok = parseShare(value, &result.reorder);
        else if (key == QLatin1String("delay"))
            ok = parseMs(value, &result.delayMs);
        else if (key == QLatin1String("jitter"))
            ok = parseMs(value, &result.jitterMs);
        else if (key == QLatin1String("hold"))
            ok = parseMs(value, &result.holdMs);
        if (!ok) {
            if (error)
                *error = QStringLiteral("cannot read '%1' (keys: loss, delay, jitter, dup, reorder, hold)").arg(item);
            return false;
        }
    }
    *out = result;
    return true;
}

QString Impairment::toString() const
{
    return QStringLiteral("loss=%1,delay=%2,jitter=%3,dup=%4,reorder=%5,hold=%6")
        .arg(share(loss))
        .arg(delayMs)
        .arg(jitterMs)
        .arg(share(duplicate))
        .arg(share(reorder))
        .arg(holdMs);
}

ImpairPlan::ImpairPlan(const Impairment& impairment, quint64 seed)
    : m_impairment(impairment)
    , m_random(seeded(seed))
{
}

Fate ImpairPlan::next()
{
    // Every draw is made for every datagram, used or not, so that the n-th datagram's fate depends on
    // the seed and n alone, whatever the shares are.
    const double lossDraw = m_random.generateDouble();
    // bounded() leaves out its upper limit: a jitter of 100 draws 0 to 200, shifted to -100 to
    // 100. No jitter always draws 0.
    const int jitter = int(m_random.bounded(2 * m_impairment.jitterMs + 1)) - m_impairment.jitterMs;
    const double dupDraw = m_random.generateDouble();
    const double reorderDraw = m_random.generateDouble();

    Fate fate;
    if (lossDraw < m_impairment.loss)
        return fate;
    // Jitter may exceed the delay: 50 ms with a draw of -100 is sent at once, not due in the past.
    int delay = qMax(0, m_impairment.delayMs + jitter);
    if (reorderDraw < m_impairment.reorder) {
        // With delay 300 and hold 1500 the datagram leaves after 1800 ms, and those that follow
        // after 300 ms can pass it.
        delay += m_impairment.holdMs;
        fate.heldBack = true;
    }
    fate.deliveries.append(delay);
    // The second copy has the same delay, so it leaves right behind the first, held back or not.
    if (dupDraw < m_impairment.duplicate)
        fate.deliveries.append(delay);
    return fate;
}

struct ImpairRelay::Client
{
    QHostAddress address;
    quint16 port = 0;
    std::unique_ptr<QUdpSocket> upstream;
};

// Each direction gets a derived seed of its own, so the two streams differ: seed 1 gives 3 towards
// the server and 4 towards the client.
ImpairRelay::ImpairRelay(const Impairment& toServer, const Impairment& toClient, quint64 seed, QObject* parent)
    : QObject(parent)
    , m_plans {ImpairPlan(toServer, seed * 2 + 1), ImpairPlan(toClient, seed * 2 + 2)}
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ImpairRelay::deliverDue);
    m_clock.start();
}

ImpairRelay::~ImpairRelay() = default;

bool ImpairRelay::start(const QHostAddress& address, quint16 port, const QHostAddress& server, quint16 serverPort,
                        QString* error)
{
    m_server = server;
    m_serverPort = serverPort;
    m_listen = std::make_unique<QUdpSocket>();
    if (!m_listen->bind(address, port)) {
        if (error)
            *error = m_listen->errorString();
        return false;
    }
    connect(m_listen.get(), &QUdpSocket::readyRead, this, &ImpairRelay::readClients);
    return true;
}

quint16 ImpairRelay::port() const
{
    return m_listen ? m_listen->localPort() : 0;
}

void ImpairRelay::readClients()
{
    while (m_listen->hasPendingDatagrams()) {
        const QNetworkDatagram in = m_listen->receiveDatagram();
        if (!in.isValid())
            break;
        const QString key = in.senderAddress().toString() + u'/' + QString::number(in.senderPort());
        std::unique_ptr<Client>& client = m_clients[key];
        if (!client) {
            client = std::make_unique<Client>();
            client->address = in.senderAddress();
            client->port = quint16(in.senderPort());
            client->upstream = std::make_unique<QUdpSocket>();
            // Not connected: an unreachable server must not silence the socket for good.
            client->upstream->bind(m_server.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                                        : QHostAddress::AnyIPv4,
                                   0);
            // The handler can keep a plain pointer: the Client lives on the heap and its map entry
            // is not erased while the relay exists.
            Client* raw = client.get();
            connect(raw->upstream.get(), &QUdpSocket::readyRead, this, [this, raw] { readServer(raw); });
        }
        schedule(ToServer, client->upstream.get(), m_server, m_serverPort, in.data());
    }
}

// The receiving socket already tells which client a reply belongs to. The tolerant comparison also
// matches an IPv4 address with its IPv6-mapped form.
void ImpairRelay::readServer(Client* client)
{
    while (client->upstream->hasPendingDatagrams()) {
        const QNetworkDatagram in = client->upstream->receiveDatagram();
        if (!in.isValid())
            break;
        // Only the server's datagrams go back to the client.
        if (!in.senderAddress().isEqual(m_server, QHostAddress::TolerantConversion) || in.senderPort() != m_serverPort)
            continue;
        schedule(ToClient, m_listen.get(), client->address, client->port, in.data());
    }
}

void ImpairRelay::schedule(Direction d, QUdpSocket* from, const QHostAddress& to, quint16 toPort,
                           const QByteArray& data)
{
    Q_EMIT arrived(d, data);
    DirectionStats& s = m_stats[d];
    ++s.in;
    const Fate fate = m_plans[d].next();
    if (fate.deliveries.isEmpty()) {
        ++s.lost;
        return;
    }
    if (fate.deliveries.size() > 1)
        ++s.duplicated;
    const qint64 now = m_clock.elapsed();
    if (fate.heldBack)
        ++s.heldBack;
    // At time 1000 a delay of 1800 is due at 2800, so it sorts behind a datagram that arrives at
    // 1200 and is due at 1500.
    for (int delay : fate.deliveries)
        m_pending.emplace(std::make_pair(now + delay, m_sequence++), Pending {from, to, toPort, data});
    deliverDue();
}

void ImpairRelay::deliverDue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.begin()->first.first <= now) {
        // Copied out first, because erase() destroys the entry.
        const Pending p = m_pending.begin()->second;
        m_pending.erase(m_pending.begin());
        p.from->writeDatagram(p.data, p.to, p.toPort);
        ++m_stats[p.from == m_listen.get() ? ToClient : ToServer].out;
    }
    // Starting a running timer replaces its interval, so it follows the earliest entry. That entry
    // lies after now, or the loop would have sent it.
    if (!m_pending.empty())
        m_timer->start(int(m_pending.begin()->first.first - now));
}

} // namespace keldrin::relay
