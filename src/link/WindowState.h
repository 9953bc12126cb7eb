// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace keldrin {

/// The main window's per-window state, shared by the link, the player list and the automation.
/// Counters are 16-bit like the values the server and the window exchange; flags are 0 or -1.
struct WindowState
{
    QString serverHost;
    QString serverPort;
    QString activePassword;
    QByteArray rconPrefix;
    qint16 statusTicks = 0;
    QString replyText;
    qint16 banMatchFlag = 0;
    qint16 maxClients = 0;
    qint16 privateClients = 0;
    QString mapListReply;
    QString replyKey;
    qint16 rotatorIndex = 0;
    // Wider than the other counters: a Delay of 547 minutes or more is past what 16 bits can count,
    // and the count is never stored.
    qint32 rotatorSeconds = 1;
    qint16 scriptIdleSeconds = 87;
    QString pingHistory;
    qint16 pingKickFlag = 0;
    qint16 requeryTicks = 0;
};

} // namespace keldrin
