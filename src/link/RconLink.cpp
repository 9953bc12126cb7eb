#include "RconLink.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace keldrin {

namespace {
constexpr qint64 kMaxDatagram = 65536;
}

RconLink::RconLink(QObject* parent)
    : QObject(parent)
{
}

RconLink::~RconLink() = default;

void RconLink::close()
{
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
    // A name is looked up asynchronously; a numeric address connects at once.
    m_socket->connectToHost(host, port);
    return true;
}

bool RconLink::isOpen() const
{
    return m_socket != nullptr;
}

quint16 RconLink::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

bool RconLink::send(const QByteArray& datagram)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->write(datagram) == datagram.size();
}

void RconLink::readPending()
{
    // Read one datagram before asking whether more are pending: after a "port unreachable" a
    // connected socket that is first asked hasPendingDatagrams() stops reporting data for good.
    QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    QUdpSocket* socket = m_socket;
    do {
        const qint64 n = socket->readDatagram(buffer.data(), buffer.size());
        if (n < 0)
            break;
        ++m_received;
        Q_EMIT datagramReceived(QByteArray(buffer.constData(), n));
        if (m_socket != socket)
            return; // the handler closed or replaced the socket
    } while (socket->hasPendingDatagrams());
}

void RconLink::onSocketError()
{
    if (!m_socket)
        return;
    Q_EMIT errorOccurred(m_socket->errorString());
}

} // namespace keldrin
