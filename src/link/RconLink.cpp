// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RconLink.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <utility>

namespace keldrin {

namespace {
constexpr qint64 kMaxDatagram = 65536;
// One batch of a flood: this many datagrams or this much time, whichever comes first, then the rest
// of the event loop has its turn.
constexpr int kBatchDatagrams = 32;
constexpr qint64 kBatchMs = 10;

void systemLookup(const QString& name, QObject* context, std::function<void(const QList<QHostAddress>&)> done)
{
    QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
        done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}
} // namespace

RconLink::RconLink(QObject* parent)
    : QObject(parent)
{
}

RconLink::~RconLink() = default;

void RconLink::setHostLookup(HostLookup lookup)
{
    m_lookup = std::move(lookup);
}

QHostAddress RconLink::preferredAddress(const QList<QHostAddress>& addresses)
{
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

void RconLink::close()
{
    ++m_attempt;
    m_peer.clear();
    m_peerPort = 0;
    if (!m_socket)
        return;
    // Disconnect first: closing a socket can emit signals that must not reach the window again.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

bool RconLink::connectTo(const QString& host, quint16 port, QString* error)
{
    close();
    if (host.isEmpty() || port == 0) {
        if (error)
            *error = QStringLiteral("no usable host or port");
        return false;
    }
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &RconLink::readPending);
    connect(m_socket, &QUdpSocket::errorOccurred, this, &RconLink::onSocketError);
    // A numeric address connects at once. A name is looked up here rather than by the socket, which
    // would take the resolver's first answer: often the IPv6 one, where the server is not listening.
    const QHostAddress numeric(host);
    if (!numeric.isNull()) {
        m_socket->connectToHost(numeric, port);
        m_peer = numeric;
        m_peerPort = port;
        Q_EMIT aimed();
        return true;
    }
    const quint64 attempt = m_attempt;
    const HostLookup lookup = m_lookup ? m_lookup : HostLookup(systemLookup);
    lookup(host, m_socket,
           [this, attempt, port](const QList<QHostAddress>& addresses) { onLookedUp(attempt, port, addresses); });
    return true;
}

void RconLink::onLookedUp(quint64 attempt, quint16 port, const QList<QHostAddress>& addresses)
{
    if (attempt != m_attempt || !m_socket)
        return;
    const QHostAddress address = preferredAddress(addresses);
    if (address.isNull()) {
        m_lastError = QAbstractSocket::HostNotFoundError;
        Q_EMIT errorOccurred(QStringLiteral("Host not found"));
        return;
    }
    m_socket->connectToHost(address, port);
    m_peer = address;
    m_peerPort = port;
    Q_EMIT aimed();
}

bool RconLink::isOpen() const
{
    return m_socket != nullptr;
}

quint16 RconLink::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QHostAddress RconLink::peerAddress() const
{
    return m_socket ? m_peer : QHostAddress();
}

quint16 RconLink::peerPort() const
{
    return m_socket && !m_peer.isNull() ? m_peerPort : 0;
}

bool RconLink::send(const QByteArray& datagram)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->write(datagram) == datagram.size();
}

void RconLink::catchUp()
{
#ifdef Q_OS_WIN
    // Peeking is what re-arms the announcement. Not on Linux: there a peek takes a closed port's error
    // away unreported, and the socket announces every datagram anyway.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->hasPendingDatagrams())
        readPending();
#endif
}

void RconLink::setReadBudget(int budget)
{
    m_readBudget = budget;
    if (std::exchange(m_starved, false) && budget != 0 && m_socket
        && m_socket->state() == QAbstractSocket::ConnectedState)
        readPending();
}

void RconLink::readPending()
{
    if (m_readBudget == 0) {
        // Left unread, the socket does not announce data again until it is read.
        m_starved = true;
        return;
    }
    // Read one datagram before asking whether more are pending: after a "port unreachable" a
    // connected socket that is first asked hasPendingDatagrams() stops reporting data for good.
    QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    QUdpSocket* socket = m_socket;
    QElapsedTimer batch;
    batch.start();
    int read = 0;
    do {
        const qint64 n = socket->readDatagram(buffer.data(), buffer.size());
        if (n < 0)
            return;
        ++m_received;
        ++read;
        if (m_readBudget > 0)
            --m_readBudget;
        Q_EMIT datagramReceived(QByteArray(buffer.constData(), n));
        if (m_socket != socket)
            return; // the handler closed or replaced the socket
        // A server that sends faster than the window handles would otherwise hold the event loop
        // for as long as it keeps sending: no repaint, no tick, no input. The socket announces the
        // rest again once the loop comes round. Reading it from a timer instead would race that
        // announcement, which then finds nothing to read.
        if (read == kBatchDatagrams || batch.elapsed() >= kBatchMs)
            return;
        if (m_readBudget == 0) {
            m_starved = socket->hasPendingDatagrams();
            return;
        }
    } while (socket->hasPendingDatagrams());
}

void RconLink::onSocketError()
{
    if (!m_socket)
        return;
    // A read that finds nothing: Linux announces a datagram before its checksum is checked and then
    // drops it. The socket is fine.
    if (m_socket->error() == QAbstractSocket::TemporaryError)
        return;
    m_lastError = m_socket->error();
    Q_EMIT errorOccurred(m_socket->errorString());
}

} // namespace keldrin
