// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UdpPeer.h"

#include <QNetworkDatagram>
#include <QTest>

namespace keldrin::test {

// Plays a server on a port the system picks: while the event loop runs, drain stores each datagram
// and its sender, and replies go to the latest sender, so one must have arrived first.
UdpPeer::UdpPeer(const QHostAddress& address)
{
    m_socket.bind(address, 0);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { drain(); });
}

void UdpPeer::drain()
{
    // One readyRead can stand for several datagrams, so the queue is emptied here.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram();
        m_lastHost = d.senderAddress();
        m_lastPort = quint16(d.senderPort());
        received.append(d.data());
    }
}

bool UdpPeer::waitForDatagrams(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received.size() >= n; }, timeoutMs);
}

void UdpPeer::reply(const QByteArray& datagram)
{
    m_socket.writeDatagram(datagram, m_lastHost, m_lastPort);
}

QStringList UdpPeer::commands(qsizetype from) const
{
    QStringList lines;
    for (qsizetype i = from; i < received.size(); ++i) {
        const QByteArray& request = received.at(i);
        // The inner search finds the opening quote, the outer one the closing quote; + 2 then
        // skips that quote and the space. In rcon "pw" status the quotes are at 5 and 8, so the
        // command starts at 10.
        const qsizetype passwordEnd = request.indexOf('"', request.indexOf('"') + 1);
        lines << QString::fromLatin1(request.mid(passwordEnd + 2));
    }
    return lines;
}

QByteArray UdpPeer::header()
{
    return QByteArray("\xFF\xFF\xFF\xFF\x01print\n", 11);
}

void UdpPeer::replyText(const QByteArray& text)
{
    reply(header() + text);
}

} // namespace keldrin::test
