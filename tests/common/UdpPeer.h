// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QUdpSocket>

namespace keldrin::test {

/// A real UDP socket on 127.0.0.1 playing the game server in window tests: it records every
/// datagram it receives and can answer the sender.
class UdpPeer
{
public:
    explicit UdpPeer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    /// False when the address could not be bound (no IPv6 loopback on this machine, say).
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }
    /// Waits (running the event loop) until at least n datagrams have arrived in total.
    bool waitForDatagrams(int n, int timeoutMs = 5000);
    /// Datagrams received so far, oldest first.
    QList<QByteArray> received;
    /// Sends a reply to the last sender.
    void reply(const QByteArray& datagram);
    /// A reply with the 11-byte print header in front of text.
    void replyText(const QByteArray& text);
    /// The command lines of the rcon requests received so far, from the one at index from on: what
    /// follows the quoted password.
    QStringList commands(qsizetype from = 0) const;
    void close() { m_socket.close(); }

    static QByteArray header();

private:
    void drain();
    QUdpSocket m_socket;
    QHostAddress m_lastHost;
    quint16 m_lastPort = 0;
};

} // namespace keldrin::test
