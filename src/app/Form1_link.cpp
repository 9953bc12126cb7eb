// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "MessageBox.h"
#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "ui_Form1.h"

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
    st.statusTicks = 0;
    st.requeryTicks = 0;
    st.activePassword = ui->Rconpassword->text();
    Timer1->start();
    for (const char* query : {"sv_privateclients", "sv_maxclients", "sv_maplist", "status"})
        m_queue->appendDirect(QString::fromLatin1(query));
    m_linkMonitor.go(st.serverHost, st.serverPort);
    showLinkState();
}

void Form1::Command2_Click()
{
    Timer1->stop();
    ui->Status->setText(QStringLiteral("Status: Idle"));
    m_linkMonitor.stop();
    showLinkState();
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
    const std::optional<SendQueue::Due> due = m_queue->dueOnTick();
    if (due && SendRcon(due->command))
        m_queue->markSent(*due);
}

void Form1::RemoveFirst()
{
    m_queue->RemoveFirst();
}

void Form1::Timer1_Timer()
{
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
