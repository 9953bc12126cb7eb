// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "Form1Replies.h"
#include "MessageBox.h"
#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/ResendRule.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "session/AutoKick.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace keldrin {

void Form1::setupLink()
{
    connect(ui->Command1, &QPushButton::clicked, this, [this] {
        // Go is for the server in the box when it is pressed, whatever is typed while the password
        // is still on its way from the credential store.
        const QString address = ui->Server->text();
        whenPasswordsKnown(
            ui->Command1, {ui->Rconpassword}, [this, address] { goTo(address); }, false);
    });
    connect(ui->Command2, &QPushButton::clicked, this, [this] {
        cancelWaiting(ui->Command1);
        Command2_Click();
    });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

WindowState& Form1::state()
{
    return m_session->state();
}

SendQueue& Form1::queue()
{
    return (m_queueFor ? m_queueFor : m_session)->queue();
}

RconLink& Form1::link()
{
    return m_session->socket();
}

LinkMonitor& Form1::linkMonitor()
{
    return m_session->monitor();
}

void Form1::showSession(ServerSession* session)
{
    if (session == m_session)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    // What only the window counts (the rotator's place, the scripts' pause) goes on with the window.
    if (m_session) {
        const WindowState& was = m_session->state();
        WindowState& now = session->state();
        now.rotatorIndex = was.rotatorIndex;
        now.rotatorSeconds = was.rotatorSeconds;
        now.scriptIdleSeconds = was.scriptIdleSeconds;
    }
    m_session = session;
    m_watch->setShown(session);
    m_sessionConnections << connect(session, &ServerSession::replied, this,
                                    [this](const QByteArray& d, ReplyIntake::Outcome o) { showReply(d, int(o)); });
    m_sessionConnections << connect(session, &ServerSession::failed, this, [this] { Winsock1_Error(); });
    // A watched server's row follows the watch; the row of a saved server that only the window talks
    // to would otherwise wait for a watch tick, and there is none while nothing is watched.
    m_sessionConnections << connect(session, &ServerSession::changed, this, [this, session] {
        if (session->name().isEmpty() && serversShown())
            showServers();
    });
    if (!ui->Queue)
        return; // the panel and the lists are made later, from this session
    ui->Queue->setModel(&session->queue());
    // The lists show this server from nothing: a rebuild of the rows, the map list and the console.
    session->intake().players().markShapeChanged();
    m_replies->mapListRevision = ~quint64(0);
    {
        const QScopedValueRollback writing(m_replies->writingConsole, true);
        ui->Main->setPlainText(ConsoleBuffer::displayText(session->intake().console().text()));
    }
    showPlayerList();
    showMapList();
    showLinkState();
}

void Form1::joinWatched(ServerSession* watched)
{
    // The window's server turned out to be a watched one under another spelling: one link serves it,
    // with what the window had queued for it.
    ServerSession* previous = m_session;
    if (watched == previous || previous->watched())
        return;
    const bool sending = previous->windowSending();
    const QString password = previous->state().activePassword;
    const QStringList lines = previous->queue().takeWindowLines();
    showSession(watched);
    m_watch->release(previous);
    watched->adoptWindowLines(lines);
    if (sending) {
        watched->state().activePassword = password;
        watched->setWindowSending(true);
    } else {
        watched->holdWindowLines();
    }
    m_watch->updateTimer();
    showLinkState();
    showServers();
}

void Form1::Command1_Click()
{
    goTo(ui->Server->text());
}

void Form1::goTo(const QString& typed)
{
    // The credential store's answer can come after the box was given another server: Go was for the
    // one in the box when it was pressed, whose password the box may no longer hold.
    if (typed != ui->Server->text())
        return;
    ServerSession* previous = m_session;
    ServerSession* target = m_watch->sessionFor(typed);
    if (!target)
        target = previous->started() || previous->watched() ? m_watch->open() : previous;
    if (target != previous) {
        // Lines belong to the server they were queued for: those queued before any Go go with this
        // one; a watched server's go on there; an unwatched server's are not sent anywhere.
        const QString was = previous->address();
        const bool unbound = !previous->started() && !previous->watched();
        const QStringList early = unbound ? previous->queue().takeWindowLines() : QStringList();
        showSession(target);
        const int dropped = m_watch->release(previous);
        target->adoptWindowLines(early);
        if (dropped == 1)
            appendConsoleLine(tr("1 line for %1 was not sent").arg(was));
        else if (dropped > 1)
            appendConsoleLine(tr("%1 lines for %2 were not sent").arg(dropped).arg(was));
    }
    const QString password = ui->Rconpassword->text();
    if (target->watched() && target->isOpen()) {
        // Served by its own link already: no second socket, no second poll.
        target->state().activePassword = password;
    } else {
        // Go opens a new socket, to which the answer to a line already sent cannot come. Sent again
        // after its wait, such a line would run twice (a say or a restart; a map or a kick is checked
        // against a status table instead, and a query does no harm).
        SendQueue& q = target->queue();
        if (q.headSent() && resendRule(*q.head()) == Resend::AfterWait)
            q.dropSentHead();
        // A kick queued before a pause names a slot as a table then showed it; the checks queue it
        // again from the next table if the player is still there.
        dropAnnouncedKicks(q);
        target->setTarget(typed, password);
        QString error;
        if (!target->start(&error)) {
            // The box holds the window: Go pressed again underneath it would start a link that its OK
            // then closes.
            MessageBox::showHolding(this, QStringLiteral("go-failed"),
                                    QStringLiteral("There was an error connecting, check firewall and server info"),
                                    [this] { close(); });
            return;
        }
    }
    target->setWindowSending(true);
    m_watch->updateTimer();
    Timer1->start();
    showLinkState();
    showServers();
}


void Form1::Command2_Click()
{
    Timer1->stop();
    ui->Status->setText(QStringLiteral("Status: Idle"));
    // A watched server goes on being polled and kept clean; the window's own lines wait for Go.
    m_session->setWindowSending(false);
    if (!m_session->watched())
        linkMonitor().stop();
    m_watch->updateTimer();
    showLinkState();
    showServers();
}

bool Form1::SendRcon(const QString& command)
{
    return link().send(buildRconDatagram(state().rconPrefix, state().activePassword, command));
}

void Form1::Winsock1_Error()
{
    // Close first, so that the ticks that follow cannot fail again underneath the message; one box
    // however many errors arrive while it is open.
    link().close();
    linkMonitor().socketError();
    if (m_session->watched()) {
        // Its own polling takes over, and opens a socket again after a while.
        Timer1->stop();
        m_session->setWindowSending(false);
        m_watch->updateTimer();
    }
    showLinkState();
    showServers();
    MessageBox::showSingle(this, QStringLiteral("socket-error"),
                           QStringLiteral("Can't connect to server.\r\nDid you enter correct server info?\r\n"
                                          "Is a firewall blocking?"));
}

void Form1::AddToQueue(const QString& command)
{
    {
        const SendQueue::WindowLines window(queue());
        queue().AddToQueue(command);
    }
    holdWhileStopped();
}

void Form1::appendWindowLine(const QString& command)
{
    {
        const SendQueue::WindowLines window(queue());
        queue().appendDirect(command);
    }
    holdWhileStopped();
}

void Form1::holdWhileStopped()
{
    if (!m_queueFor && m_session->watched() && !m_session->windowSending())
        m_session->holdWindowLines();
}

void Form1::SendFirst()
{
    sendDue(queue(), [this](const QString& command) { return SendRcon(command); });
}

void Form1::RemoveFirst()
{
    queue().RemoveFirst();
}

void Form1::Timer1_Timer()
{
    RotatorSource rotator;
    rotator.count = ui->MessageRotator->count();
    rotator.line = [this](int i) { return ui->MessageRotator->item(i)->text(); };
    rotator.delayText = ui->Delay->text();

    const TickDisplay shown = m_session->tick(rotator);

    ui->DelayQueue->setText(shown.delayQueue);
    ui->Status->setText(shown.status);
    if (shown.progressMax >= 0)
        ui->ProgressBar1->setMaximum(shown.progressMax);
    ui->ProgressBar1->setValue(shown.progressValue);
    showLinkState();
}

} // namespace keldrin
