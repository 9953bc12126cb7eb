// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SimServer.h"

#include <QNetworkDatagram>
#include <QTimer>

#include <cstdio>

namespace keldrin::sim {

// Takes rcon requests off a UDP socket, runs them in the simulated game and sends the replies back
// to the sender. The socket's readyRead leads into readPending(), which puts each datagram through
// the fault and rate checks before the game sees it. The rate limits and the game take their time
// from one replaceable clock, m_now. While a level load is pending, m_busy stops reading, and the
// timer that ends the load resumes it.
SimServer::SimServer(const SimOptions& options, QObject* parent)
    : QObject(parent)
    , m_game(options)
{
    m_clock.start();
    m_now = [this] { return m_clock.elapsed(); };
    connect(&m_socket, &QUdpSocket::readyRead, this, &SimServer::readPending);
}

bool SimServer::listen(quint16 port)
{
    return m_socket.bind(QHostAddress::LocalHost, port);
}

void SimServer::log(const QString& text) const
{
    if (!m_verbose)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void SimServer::readPending()
{
    while (!m_busy && m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram in = m_socket.receiveDatagram();
        const QString from = in.senderAddress().toString() + ':' + QString::number(in.senderPort());
        const SimGame::Request request = SimGame::parseRequest(in.data());
        if (!request.isRcon) {
            log(from + " not an rcon request, ignored");
            continue;
        }
        const QString command = QString::fromLatin1(request.command);
        // Requests dropped here leave m_answered alone. With dropAfter 2, requests run while the
        // count is 0 and 1; the third finds 2 and is dropped.
        if (m_faults.silent || (m_faults.dropAfter >= 0 && m_answered >= m_faults.dropAfter)) {
            log(from + " dropped (fault mode): " + command);
            continue;
        }
        const qint64 now = m_now();
        if (!m_perAddress.allow(in.senderAddress().toString(), now)) {
            log(from + " rate limited: " + command);
            continue;
        }
        // The && spends the wrong-password allowance on refused requests only. Its key is the same
        // for every sender, so they share one allowance.
        if (!m_game.passwordAccepted(request) && !m_badPasswords.allow(QString(), now)) {
            log(from + " wrong password, rate limited");
            continue;
        }
        const QByteArray word = SimGame::commandName(request.command);
        // removeOne() uses up a single entry, so a repeat of the command gets through unless the
        // word was listed twice.
        if (m_faults.requestsLost.removeOne(word)) {
            log(from + " lost on its way in (fault mode): " + command);
            continue;
        }
        log(from + (m_game.passwordAccepted(request) ? " " : " wrong password: ") + command);
        ++m_answered;
        m_game.setTime(now);
        const QList<QByteArray> replies = m_game.handleDatagram(in.data());
        if (m_game.passwordAccepted(request))
            Q_EMIT executed(request.command);
        if (m_faults.repliesLost.contains(word)) {
            log(from + " reply lost on its way back (fault mode)");
            continue;
        }
        const bool loading = m_mapLoadMs > 0 && SimGame::isLevelLoad(replies);
        if (!loading) {
            for (const QByteArray& out : replies)
                m_socket.writeDatagram(out, in.senderAddress(), quint16(in.senderPort()));
            continue;
        }
        m_busy = true;
        QTimer::singleShot(m_mapLoadMs, this, [this, replies, to = in.senderAddress(), port = in.senderPort()] {
            for (const QByteArray& out : replies)
                m_socket.writeDatagram(out, to, quint16(port));
            m_busy = false;
            // Datagrams that arrived during the load are read here, since their readyRead found
            // m_busy set and left them queued.
            readPending();
        });
        return;
    }
}

} // namespace keldrin::sim
