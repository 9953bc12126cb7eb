// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace keldrin {

/// What the link to the server is doing, in words an administrator understands, derived from the
/// events the window already has: Go, Stop, a socket error, each reply datagram and each scheduler
/// tick. Time is counted in ticks (one a second), so tests drive it by ticking.
class LinkMonitor
{
public:
    enum class State {
        NotConnected,
        Waiting, // Go pressed, no reply yet
        Answering,
        NoAnswer, // requests unanswered for kNoAnswerSeconds or more
        PasswordRefused,
        NoPasswordSet,
    };
    /// Why the link is not connected.
    enum class Reason { NeverStarted, Stopped, SocketError };

    static constexpr int kNoAnswerSeconds = 5;
    /// Status polls without a status reply after which the player list is out of date.
    static constexpr int kStalePolls = 3;

    void go(const QString& host, const QString& port);
    void stop();
    void socketError();
    /// One reply datagram, header included; at is the time of day it arrived.
    void reply(const QByteArray& datagram, const QDateTime& at);
    /// One scheduler tick. awaitingAnswer: a request is out that no reply has answered yet.
    /// statusPolled: this tick queued the periodic status poll.
    void tick(bool awaitingAnswer, bool statusPolled);

    /// Something about this run the user should hear before pressing Go, said in place of the words
    /// for a link never started; empty for nothing.
    void setRemark(const QString& remark) { m_remark = remark; }

    State state() const;
    /// One line in plain words; the state never shows by colour alone.
    QString text() const;
    /// The state in a few words, for a list of servers: "answering", "no answer for 7 s" ...
    QString brief() const;
    /// An RGB colour for the state, to go with the words.
    QString colour() const;

    /// True once kStalePolls status polls went by without a status reply.
    bool playersStale() const { return m_pollsSinceStatus >= kStalePolls; }
    QDateTime lastStatusAt() const { return m_lastStatusAt; }
    /// The tooltip of the player list: when the last status reply came, and whether rows are stale.
    QString playerListToolTip() const;

private:
    enum class Refusal { None, BadPassword, NoPassword };

    bool m_connected = false;
    Reason m_reason = Reason::NeverStarted;
    QString m_address;
    bool m_gotReply = false;
    int m_secondsSinceReply = 0;
    int m_unansweredSeconds = 0;
    Refusal m_refusal = Refusal::None;
    int m_pollsSinceStatus = 0;
    QDateTime m_lastStatusAt;
    QString m_remark;
};

} // namespace keldrin
