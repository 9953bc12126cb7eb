// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LinkMonitor.h"

namespace keldrin {

namespace {
// Turns connection events into a link state, its wording and its colour. The event methods go(),
// stop(), socketError(), reply() and tick() only record flags, counters and times. state() derives
// the state from these on each call, and text(), brief() and colour() switch on its result, so all
// three describe the same state. The age of the player list is tracked apart from that state, in
// status polls instead of seconds.
constexpr int kHeaderLength = 11;

// Cuts off the header and the trailing line ends, so that a refusal can be compared as an exact
// text. A datagram no longer than the header gives an empty body, which matches no refusal.
QByteArray replyBody(const QByteArray& datagram)
{
    QByteArray body = datagram.mid(kHeaderLength);
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    return body;
}
} // namespace

// Clears what the previous connection left behind, so an old refusal or silence does not colour
// the new one. The status poll count and last status time stay, so the player list keeps its age
// across a reconnect.
void LinkMonitor::go(const QString& host, const QString& port)
{
    m_connected = true;
    // An IPv6 address in brackets, so that its port stays readable.
    m_address = (host.contains(u':') ? u'[' + host + u']' : host) + u':' + port;
    m_gotReply = false;
    m_secondsSinceReply = 0;
    m_unansweredSeconds = 0;
    m_refusal = Refusal::None;
}

void LinkMonitor::stop()
{
    m_connected = false;
    m_reason = Reason::Stopped;
}

void LinkMonitor::socketError()
{
    m_connected = false;
    m_reason = Reason::SocketError;
}

void LinkMonitor::reply(const QByteArray& datagram, const QDateTime& at)
{
    m_gotReply = true;
    m_secondsSinceReply = 0;
    m_unansweredSeconds = 0;
    // The server's exact texts: a refused request gets this one line and nothing else.
    const QByteArray body = replyBody(datagram);
    // The refusal is set anew by each reply, so one ordinary answer after a refusal clears it.
    if (body == "Bad rconpassword.")
        m_refusal = Refusal::BadPassword;
    else if (body == "No rconpassword set on the server.")
        m_refusal = Refusal::NoPassword;
    else
        m_refusal = Refusal::None;
    // Only a datagram whose body starts with this text counts as a status reply; other replies
    // leave the player list ageing.
    if (datagram.mid(kHeaderLength, 4) == "map:") {
        m_pollsSinceStatus = 0;
        m_lastStatusAt = at;
    }
}

void LinkMonitor::tick(bool awaitingAnswer, bool statusPolled)
{
    // Counted before the connection check, so polls reported while not connected age the list too.
    // The count stops at kStalePolls and cannot overflow.
    if (statusPolled && m_pollsSinceStatus < kStalePolls)
        ++m_pollsSinceStatus;
    if (!m_connected)
        return;
    if (m_gotReply)
        ++m_secondsSinceReply;
    // Only consecutive waiting ticks add up: four of them followed by one with nothing outstanding
    // give 0, not 4.
    m_unansweredSeconds = awaitingAnswer ? m_unansweredSeconds + 1 : 0;
}

LinkMonitor::State LinkMonitor::state() const
{
    if (!m_connected)
        return State::NotConnected;
    // Tested before the refusals and the first-reply check, so silence outranks both: a link
    // refused earlier shows NoAnswer after five waiting ticks, as does one that never had a reply.
    if (m_unansweredSeconds >= kNoAnswerSeconds)
        return State::NoAnswer;
    if (m_refusal == Refusal::BadPassword)
        return State::PasswordRefused;
    if (m_refusal == Refusal::NoPassword)
        return State::NoPasswordSet;
    return m_gotReply ? State::Answering : State::Waiting;
}

QString LinkMonitor::text() const
{
    switch (state()) {
    case State::NotConnected:
        switch (m_reason) {
        case Reason::NeverStarted:
            if (!m_remark.isEmpty())
                return QStringLiteral("Not connected. ") + m_remark;
            return QStringLiteral("Not connected: type host:port and the rcon password, then press Go");
        case Reason::Stopped:
            return QStringLiteral("Not connected: stopped, press Go to carry on");
        case Reason::SocketError:
            return QStringLiteral("Not connected: the connection failed, check the address and press Go");
        }
        break;
    case State::Waiting:
        return QStringLiteral("Waiting for the first answer from %1").arg(m_address);
    case State::Answering:
        return QStringLiteral("%1 is answering, last reply %2 s ago").arg(m_address).arg(m_secondsSinceReply);
    case State::NoAnswer:
        return QStringLiteral("No answer from %1 for %2 s: check the address, the port and that the server runs")
            .arg(m_address)
            .arg(m_unansweredSeconds);
    case State::PasswordRefused:
        return QStringLiteral("The server refused the rcon password: correct it and press Go");
    case State::NoPasswordSet:
        return QStringLiteral("The server has no rcon password set: it accepts no remote commands");
    }
    // Reached only with a value outside the enumerators. Without a default label, compilers can
    // warn when a new state has no case here.
    return {};
}

QString LinkMonitor::brief() const
{
    switch (state()) {
    case State::NotConnected:
        switch (m_reason) {
        case Reason::NeverStarted:
            return QStringLiteral("not connected");
        case Reason::Stopped:
            return QStringLiteral("stopped");
        case Reason::SocketError:
            return QStringLiteral("connection failed");
        }
        break;
    case State::Waiting:
        return QStringLiteral("waiting for an answer");
    case State::Answering:
        return QStringLiteral("answering");
    case State::NoAnswer:
        return QStringLiteral("no answer for %1 s").arg(m_unansweredSeconds);
    case State::PasswordRefused:
        return QStringLiteral("password refused");
    case State::NoPasswordSet:
        return QStringLiteral("no rcon password set");
    }
    return {};
}

QString LinkMonitor::colour() const
{
    switch (state()) {
    case State::NotConnected:
        return QStringLiteral("#707070");
    case State::Waiting:
        return QStringLiteral("#1f5fbf");
    case State::Answering:
        return QStringLiteral("#1e8a2e");
    case State::NoAnswer:
        return QStringLiteral("#c06000");
    // Both refusals share one colour; the words tell them apart.
    case State::PasswordRefused:
    case State::NoPasswordSet:
        return QStringLiteral("#c01818");
    }
    return {};
}

QString LinkMonitor::playerListToolTip() const
{
    // Before the first status reply the tooltip stays empty for two polls, and the third brings
    // the warning.
    if (!m_lastStatusAt.isValid())
        return playersStale() ? QStringLiteral("No status reply yet: these rows may be out of date") : QString();
    const QString time = m_lastStatusAt.toString(QStringLiteral("HH:mm:ss"));
    if (playersStale())
        return QStringLiteral("Out of date: no status reply since %1").arg(time);
    return QStringLiteral("Last status reply at %1").arg(time);
}

} // namespace keldrin
