// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reply datagrams as a game server sends them, for the benchmarks.
#include <QByteArray>
#include <QString>

namespace keldrin::bench {

inline QByteArray replyHeader()
{
    return QByteArray("\xff\xff\xff\xff\x01print\n", 11);
}

/// A status reply with a full table of `players` rows (one per slot from 0). The variant changes
/// every ping, so that successive replies differ as they do on a live server; slot 3 reads the
/// address 10.0.3.103 and slot 5 pings 450 in every variant.
inline QByteArray statusReply(int players, int variant)
{
    QByteArray text = replyHeader();
    text += "map: obj/obj_team2\n"
            "num score ping name            lastmsg address               qport rate  \n"
            "--- ----- ---- --------------- ------- --------------------- ----- ----- \n";
    for (int slot = 0; slot < players; ++slot) {
        const int ping = slot == 5 ? 450 : 20 + (slot * 37 + variant * 11) % 200;
        const QString name = QStringLiteral("Player %1").arg(slot);
        const QString address = QStringLiteral("10.0.%1.%2:%3").arg(slot).arg(100 + slot).arg(27000 + slot);
        text += QString::asprintf("%3d %5d %4d %-15s %7u %-21s %5u %5u\n", slot, slot % 7, ping, qPrintable(name),
                                  50u + unsigned(variant), qPrintable(address), 1000u + unsigned(slot), 25000u)
                    .toLatin1();
    }
    text += "\n";
    return text;
}

/// A bare server-variable reply.
inline QByteArray variableReply(const char* name, int value)
{
    return replyHeader() + QByteArray("\"") + name + "\" is:\"" + QByteArray::number(value) + "\" default:\"0\"\n";
}

} // namespace keldrin::bench
