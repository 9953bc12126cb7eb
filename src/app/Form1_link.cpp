// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "MessageBox.h"
#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/ResendRule.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "link/ServerWatch.h"
#include "players/AutoKick.h"
#include "Form1Controls.h"

#include <QTimer>

namespace keldrin {

void Form1::setupLink()
{
    connect(ui->Command1, &QPushButton::clicked, this,
            [this] { whenPasswordsKnown(ui->Command1, {ui->Rconpassword}, [this] { Command1_Click(); }); });
    connect(ui->Command2, &QPushButton::clicked, this, [this] {
        cancelWaiting(ui->Command1);
        Command2_Click();
    });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Winsock1, &RconLink::errorOccurred, this, [this] { Winsock1_Error(); });
}

void Form1::Command1_Click()
{
    const ServerAddress address = splitServerAddress(ui->Server->text());
    const quint16 port = address.ok ? parsePort(address.port) : 0;
    // Go opens a new socket, to which the answer to a line already sent cannot come. Sent again after
    // its wait, that line would reach another server (a restart or a map change meant for the last
    // one), or run twice on the same server (a say or a restart; a map or a kick is checked against a
    // status table instead, and a query does no harm).
    const bool otherServer = address.ok
        && (address.host.trimmed().compare(st.serverHost.trimmed(), Qt::CaseInsensitive) != 0
            || parsePort(address.port.trimmed()) != parsePort(st.serverPort.trimmed()));
    if (address.ok && m_queue->headSent()
        && (otherServer || resendRule(*m_queue->head()) == Resend::AfterWait))
        m_queue->dropSentHead();
    if (address.ok) {
        st.serverHost = address.host;
        st.serverPort = address.port;
    }
    QString error;
    if (!address.ok || !Winsock1->connectTo(address.host, port, &error)) {
        Winsock1->close();
        // The box holds the window: Go pressed again underneath it would start a link that its OK
        // then closes.
        MessageBox::showHolding(this, QStringLiteral("go-failed"),
                                QStringLiteral("There was an error connecting, check firewall and server info"),
                                [this] { close(); });
        return;
    }
    dropAnnouncedKicks(*m_queue);
    startSession(st, *m_queue, ui->Rconpassword->text());
    Timer1->start();
    m_linkMonitor.go(st.serverHost, st.serverPort);
    showLinkState();
    // A watched server in the boxes is served by the window's link alone.
    m_watch->setFocused(ui->Server->text());
    showServers();
}

void Form1::Command2_Click()
{
    Timer1->stop();
    ui->Status->setText(QStringLiteral("Status: Idle"));
    m_linkMonitor.stop();
    showLinkState();
    m_watch->setFocused({});
    showServers();
}

bool Form1::SendRcon(const QString& command)
{
    return Winsock1->send(buildRconDatagram(st.rconPrefix, st.activePassword, command));
}

void Form1::Winsock1_Error()
{
    // Close first, so that the ticks that follow cannot fail again underneath the message; one box
    // however many errors arrive while it is open.
    Winsock1->close();
    m_linkMonitor.socketError();
    showLinkState();
    m_watch->setFocused({});
    showServers();
    MessageBox::showSingle(this, QStringLiteral("socket-error"),
                           QStringLiteral("Can't connect to server.\r\nDid you enter correct server info?\r\n"
                                          "Is a firewall blocking?"));
}

void Form1::AddToQueue(const QString& command)
{
    m_queue->AddToQueue(command);
}

void Form1::SendFirst()
{
    sendDue(*m_queue, [this](const QString& command) { return SendRcon(command); });
}

void Form1::RemoveFirst()
{
    m_queue->RemoveFirst();
}

void Form1::Timer1_Timer()
{
    Winsock1->catchUp();
    RotatorSource rotator;
    rotator.count = ui->MessageRotator->count();
    rotator.line = [this](int i) { return ui->MessageRotator->item(i)->text(); };
    rotator.delayText = ui->Delay->text();

    const TickDisplay shown = schedulerTick(st, *m_queue, rotator, [this] { SendFirst(); });

    ui->DelayQueue->setText(shown.delayQueue);
    ui->Status->setText(shown.status);
    if (shown.progressMax >= 0)
        ui->ProgressBar1->setMaximum(shown.progressMax);
    ui->ProgressBar1->setValue(shown.progressValue);
    m_linkMonitor.tick(m_queue->headSent() && Winsock1->isOpen(), shown.statusPolled);
    showLinkState();
}

} // namespace keldrin
