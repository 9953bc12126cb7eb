// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// For tests that link keldrin_simserver_lib: a simulated game server that records what it ran.

#include "SimServer.h"

#include <QList>
#include <QTest>
#include <algorithm>

namespace keldrin::test {

/// A player of the simulated server's roster at ip (port 27960).
inline sim::SimPlayer simPlayer(int slot, const QByteArray& name, const QByteArray& ip, int ping)
{
    sim::SimPlayer p;
    p.slot = slot;
    p.name = name;
    p.ping = ping;
    p.address = ip + ":27960";
    return p;
}

/// A simulated game server of 20 slots on 127.0.0.1 with Alice and Bob playing, whose clock is the
/// test's (in ms: a second of the server's goes by with each second the test counts), and which
/// records every command line it ran.
struct RecordingSimServer
{
    RecordingSimServer(const qint64& clockMs, const QString& password)
        : sim([&password] {
            sim::SimOptions o;
            o.password = password;
            o.maxClients = 20;
            o.players = 0;
            return o;
        }())
    {
        QVERIFY(sim.listen(0));
        sim.setClock([&clockMs] { return clockMs; });
        QObject::connect(&sim, &sim::SimServer::executed, [this](const QByteArray& c) { ran.append(c); });
        sim.game().roster() = {simPlayer(0, "Alice", "10.1.0.2", 40), simPlayer(1, "Bob", "10.1.0.3", 60)};
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(sim.port()); }
    int count(const QByteArray& command) const { return int(ran.count(command)); }
    bool ranKick() const
    {
        return std::any_of(ran.cbegin(), ran.cend(), [](const QByteArray& c) { return c.startsWith("clientkick"); });
    }

    sim::SimServer sim;
    QList<QByteArray> ran;
};

} // namespace keldrin::test
