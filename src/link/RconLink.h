// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QUdpSocket;

namespace keldrin {

/// The window's UDP socket, connected to one game server so that only that peer's datagrams are
/// delivered. Every datagram arrives whole, one datagramReceived() each, on the event thread. A
/// flood is read in bounded batches, so that the window keeps painting and its timers keep running.
class RconLink : public QObject
{
    Q_OBJECT
public:
    explicit RconLink(QObject* parent = nullptr);
    ~RconLink() override;

    /// Closes the socket whatever its state.
    void close();
    /// Opens a UDP socket aimed at host:port. False, with the reason, when the address cannot be
    /// used at once; a name that fails to resolve later arrives through errorOccurred(). A name with
    /// both kinds of address is aimed at its IPv4 address, where game servers listen by default.
    bool connectTo(const QString& host, quint16 port, QString* error);

    /// Looks a host name up and calls done, on the event thread, with its addresses (none when it
    /// cannot be resolved). context ends the lookup's interest in the answer when it goes away.
    using HostLookup = std::function<void(const QString& name, QObject* context,
                                          std::function<void(const QList<QHostAddress>&)> done)>;
    /// Replaces the system's resolver, for tests; an empty lookup restores it.
    void setHostLookup(HostLookup lookup);

    /// The address a name is aimed at: its first IPv4 address, else its first address.
    static QHostAddress preferredAddress(const QList<QHostAddress>& addresses);
    bool isOpen() const;
    /// Sends one datagram; false (and nothing sent) while the socket is closed or not yet ready.
    bool send(const QByteArray& datagram);
    /// Reads what waits in the socket though no read was announced; called once a tick. Windows
    /// announces data again only after a read, and a closed port's error can take the one announcement
    /// without a read (seen under Wine): the socket would never report the server's replies again.
    void catchUp();

    quint64 datagramsReceived() const { return m_received; }
    /// At most budget datagrams are read until the next call (negative: no limit); what comes beyond
    /// waits in the system's buffer, unread and unannounced, and a full buffer drops the rest. A server
    /// that floods a link nobody looks at then costs next to nothing. Reads what waits, up to budget.
    void setReadBudget(int budget);
    /// The kind of the last error announced by errorOccurred().
    QAbstractSocket::SocketError lastError() const { return m_lastError; }
    /// The local port the system chose for the socket; 0 while closed.
    quint16 localPort() const;
    /// The server's address and port the socket is aimed at: null until a name is looked up, and
    /// while closed. Two spellings of one server (a name and its address) aim at the same peer.
    QHostAddress peerAddress() const;
    quint16 peerPort() const;

Q_SIGNALS:
    void datagramReceived(const QByteArray& datagram);
    void errorOccurred(const QString& description);
    /// The socket is aimed at the server (at once for a numeric address, after the lookup for a name).
    void aimed();

private:
    void readPending();
    void onSocketError();
    void onLookedUp(quint64 attempt, quint16 port, const QList<QHostAddress>& addresses);

    QUdpSocket* m_socket = nullptr;
    quint64 m_received = 0;
    int m_readBudget = -1;
    bool m_starved = false; // datagrams were left unread for want of budget
    QAbstractSocket::SocketError m_lastError = QAbstractSocket::UnknownSocketError;
    HostLookup m_lookup;
    /// Counts connectTo() and close(): the answer of a lookup that is no longer wanted is dropped.
    quint64 m_attempt = 0;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
};

} // namespace keldrin
