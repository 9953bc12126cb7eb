// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImpairRelay.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace keldrin::relay;

namespace {

// Checks a network impairment model at three levels: its text form, the fates it draws for
// datagrams, and a UDP relay that applies them between real loopback sockets. Fates are drawn
// without sockets or a clock, so 20,000 of them can be compared at once. fates() starts a fresh
// plan from the seed on each call, so two lists line up datagram by datagram. The relay tests need
// a running event loop, which the QTRY macros turn while they wait.
QList<Fate> fates(const Impairment& impairment, quint64 seed, int n)
{
    ImpairPlan plan(impairment, seed);
    QList<Fate> out;
    for (int i = 0; i < n; ++i)
        out << plan.next();
    return out;
}

// A UDP socket on 127.0.0.1 that keeps what it receives.
struct Socket
{
    QUdpSocket socket;
    QList<QByteArray> received;
    // Sender of the latest datagram. On the server side this is the relay's own socket, the place
    // an answer has to go.
    QHostAddress lastHost;
    quint16 lastPort = 0;
    Socket()
    {
        // Port 0 lets the system pick a free port; the tests read it back with localPort().
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            // One readyRead can stand for several datagrams, so the queue is emptied here;
            // anything left behind could sit without a new signal.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                lastHost = d.senderAddress();
                lastPort = quint16(d.senderPort());
                received << d.data();
            }
        });
    }
};

} // namespace

class TestImpairRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void impairmentsAreRead_data()
    {
        // "normal" is what toString() gives back after parsing: keys in a fixed order, missing
        // ones as zero and shares as percentages, so dup=0.25 returns as dup=25%. Rows that must
        // fail leave it empty, as it is not compared then.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("normal");
        QTest::newRow("nothing") << "" << true << "loss=0%,delay=0,jitter=0,dup=0%,reorder=0%,hold=0";
        QTest::newRow("percent and fraction")
            << "loss=5%,dup=0.25" << true << "loss=5%,delay=0,jitter=0,dup=25%,reorder=0%,hold=0";
        QTest::newRow("every key, any order") << "hold=1500,reorder=10%,jitter=100,delay=300,dup=1%,loss=20%" << true
                                              << "loss=20%,delay=300,jitter=100,dup=1%,reorder=10%,hold=1500";
        QTest::newRow("unknown key") << "lose=5%" << false << "";
        QTest::newRow("share above one") << "loss=120%" << false << "";
        QTest::newRow("negative delay") << "delay=-5" << false << "";
        QTest::newRow("no value") << "jitter" << false << "";
    }
    void impairmentsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, normal);
        Impairment i;
        QString error;
        QCOMPARE(Impairment::parse(text, &i, &error), ok);
        if (ok)
            QCOMPARE(i.toString(), normal);
        else
            QVERIFY(!error.isEmpty());
    }

    // Draws the same plan twice, once more with another seed, then once with the shares at zero.
    // Equal seeds must agree datagram by datagram, since that is what makes a lossy run
    // repeatable.
    void aSeedGivesEveryDatagramItsFate()
    {
        Impairment i;
        QVERIFY(Impairment::parse(QStringLiteral("loss=20%,delay=300,jitter=100,dup=5%,reorder=10%,hold=1500"), &i,
                                  nullptr));
        const QList<Fate> a = fates(i, 7, 20000);
        const QList<Fate> b = fates(i, 7, 20000);
        const QList<Fate> other = fates(i, 8, 20000);
        int lost = 0, duplicated = 0, held = 0, differ = 0;
        for (int n = 0; n < a.size(); ++n) {
            QCOMPARE(a[n].deliveries, b[n].deliveries);
            differ += a[n].deliveries != other[n].deliveries;
            lost += a[n].deliveries.isEmpty();
            duplicated += a[n].deliveries.size() == 2;
            held += a[n].heldBack;
            for (int d : a[n].deliveries) {
                // Delay 300 with jitter 100 gives 200 to 400; a datagram held back gets the hold
                // of 1500 on top, so 1700 to 1900.
                if (a[n].heldBack)
                    QVERIFY(d >= 1700 && d <= 1900);
                else
                    QVERIFY(d >= 200 && d <= 400);
            }
        }
        QVERIFY(differ > 10000);
        // The shares hold over many datagrams (of the 16,000 or so that are not lost, for the others).
        QVERIFY2(lost > 3700 && lost < 4300, qPrintable(QString::number(lost)));
        QVERIFY2(duplicated > 650 && duplicated < 950, qPrintable(QString::number(duplicated)));
        QVERIFY2(held > 1400 && held < 1800, qPrintable(QString::number(held)));

        // The shares do not shift the draws: a datagram kept by both plans keeps its jitter.
        Impairment clean;
        clean.delayMs = 300;
        clean.jitterMs = 100;
        const QList<Fate> plain = fates(clean, 7, 200);
        for (int n = 0; n < plain.size(); ++n) {
            // Held datagrams are skipped because the hold changes their delay. A duplicated one is
            // compared by its first copy.
            if (!a[n].deliveries.isEmpty() && !a[n].heldBack)
                QCOMPARE(a[n].deliveries.constFirst(), plain[n].deliveries.constFirst());
        }
    }

    void eachDirectionHasItsOwnImpairment()
    {
        Socket server;
        Socket client;
        Impairment up;
        // Shares run from 0 to 1, so 1 duplicates each datagram on the way up, and the loss of 1
        // below drops each one on the way down.
        up.duplicate = 1;
        up.delayMs = 150;
        Impairment down;
        down.loss = 1;
        ImpairRelay relay(up, down, 1);
        QString error;
        QVERIFY2(relay.start(QHostAddress::LocalHost, 0, QHostAddress::LocalHost, server.socket.localPort(), &error),
                 qPrintable(error));

        QElapsedTimer clock;
        clock.start();
        client.socket.writeDatagram("one", QHostAddress::LocalHost, relay.port());
        QTRY_COMPARE(server.received.size(), 2);
        // The clock started before the send, so it covers the whole trip. The bound is 10 ms under
        // the delay, for a timer that fires a little early.
        QVERIFY(clock.elapsed() >= 140);
        QCOMPARE(server.received, (QList<QByteArray> {"one", "one"}));
        // The server answers the relay's own socket, and its answers are all lost on the way back.
        server.socket.writeDatagram("answer", server.lastHost, server.lastPort);
        // The loss counter shows that the answer got as far as the relay; without it, silence at
        // the client could just mean it had not arrived yet.
        QTRY_COMPARE(relay.stats(ImpairRelay::ToClient).lost, 1);
        QTest::qWait(100);
        QVERIFY(client.received.isEmpty());
        QCOMPARE(relay.stats(ImpairRelay::ToServer).in, 1);
        QCOMPARE(relay.stats(ImpairRelay::ToServer).out, 2);
    }

    void repliesReachTheClientThatAsked()
    {
        Socket server;
        Socket first;
        Socket second;
        ImpairRelay relay(Impairment(), Impairment(), 1);
        QVERIFY(relay.start(QHostAddress::LocalHost, 0, QHostAddress::LocalHost, server.socket.localPort(), nullptr));
        first.socket.writeDatagram("from first", QHostAddress::LocalHost, relay.port());
        QTRY_COMPARE(server.received.size(), 1);
        // Kept now, because the second client's datagram overwrites lastPort.
        const quint16 firstPort = server.lastPort;
        second.socket.writeDatagram("from second", QHostAddress::LocalHost, relay.port());
        QTRY_COMPARE(server.received.size(), 2);
        QVERIFY(server.lastPort != firstPort);
        // Answered in reverse order: a relay that sent replies to whichever client spoke last
        // would hand "to first" to the wrong socket.
        server.socket.writeDatagram("to second", server.lastHost, server.lastPort);
        server.socket.writeDatagram("to first", server.lastHost, firstPort);
        QTRY_COMPARE(second.received, QList<QByteArray> {"to second"});
        QTRY_COMPARE(first.received, QList<QByteArray> {"to first"});
    }
};

QTEST_GUILESS_MAIN(TestImpairRelay)
#include "tst_impairrelay.moc"
