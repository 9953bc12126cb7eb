// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window against the simulated game server on 127.0.0.1: a whole session as an administrator
// sees it. The scheduler is ticked by hand, a little faster than once a second; the server's own
// rate limit then holds back a reply now and then, which the resend of the head absorbs.
#include "Form1.h"
#include "MessageBox.h"
#include "SimServer.h"
#include "SystemInfo.h"
#include "UdpPeer.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QHelpEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

using namespace keldrin;

namespace {

struct Session
{
    sim::SimServer server;
    FakePlatform platform;
    QTemporaryDir dir;
    Form1 window;

    explicit Session(const sim::SimOptions& options, bool pressGo = true)
        : server(options)
        , window(platform, dir.path())
    {
        QVERIFY(server.listen(0));
        window.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        window.controls().Rconpassword->setText(options.password);
        if (pressGo)
            go();
    }

    void go()
    {
        QTest::mouseClick(window.controls().Command1, Qt::LeftButton);
        window.timer1().stop();
    }

    QString linkState() { return window.controls().LinkState->text(); }
    void setSilent(bool silent)
    {
        sim::SimServer::Faults faults;
        faults.silent = silent;
        server.setFaults(faults);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    // Ticks until done() holds, letting replies arrive between ticks.
    bool tickUntil(const std::function<bool()>& done, int maxTicks = 60)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            window.Timer1_Timer();
            QTest::qWait(120);
        }
        return done();
    }

    // The game's clock, when a test keeps the time itself: one second for every tick of the window.
    qint64 now = 0;
    QHash<QString, int> queued; // every line that entered the send queue, with how often
    QHash<QString, int> ran; // every line the server ran, with how often

    void keepTime()
    {
        server.setClock([this] { return now; });
        QObject::connect(&server, &sim::SimServer::executed,
                         [this](const QByteArray& c) { ran[QString::fromLatin1(c)] += 1; });
        QObject::connect(&window.queue(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 queued[window.queue().at(row)] += 1;
                         });
    }

    // A second of the game and a tick of the window, then time for the replies to arrive.
    void second()
    {
        now += 1000;
        window.Timer1_Timer();
        QTest::qWait(40);
    }

    bool secondsUntil(const std::function<bool()>& done, int maxSeconds = 60)
    {
        for (int i = 0; i < maxSeconds && !done(); ++i)
            second();
        return done();
    }

    bool headSent(const QString& command)
    {
        const SendQueue& q = window.queue();
        return !q.isEmpty() && q.at(0) == command && q.headSent();
    }

    // The administrator types a line and presses Enter.
    static void typeLine(QLineEdit* box, const QString& text)
    {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    const sim::SimPlayer* playerIn(int slot)
    {
        for (const sim::SimPlayer& p : server.game().roster()) {
            if (p.slot == slot && p.state != sim::SimPlayer::Zombie)
                return &p;
        }
        return nullptr;
    }

    int rowWithIp(const QString& ip)
    {
        QTreeWidget* list = window.controls().ListView1;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            if (list->topLevelItem(r)->text(3) == ip)
                return r;
        }
        return -1;
    }
};

sim::SimOptions options()
{
    sim::SimOptions o;
    o.password = QStringLiteral("secret");
    o.maxClients = 16;
    o.privateClients = 2;
    o.players = 8;
    o.seed = 1;
    return o;
}

} // namespace

class TestAgainstSimServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        MessageBox::setTestSink([](const QString& m) { qWarning("message box: %s", qPrintable(m)); });
    }
    void cleanup() { MessageBox::setTestSink({}); }

    void playerListFillsAndABannedPlayerIsKicked()
    {
        Session s(options());
        s.window.controls().Bans->addItem(QStringLiteral("10.0.0.7"));
        QTreeWidget* list = s.window.controls().ListView1;

        QVERIFY(s.tickUntil([&] { return s.rowWithIp(QStringLiteral("10.0.0.7")) >= 0; }));
        QCOMPARE(list->topLevelItemCount(), 16);
        QCOMPARE(s.window.state().maxClients, qint16(16));
        QCOMPARE(s.window.state().privateClients, qint16(2));
        QCOMPARE(list->topLevelItem(0)->background(0).color(), QColor(0, 255, 0));
        QCOMPARE(list->topLevelItem(1)->background(0).color(), QColor(0, 255, 0));
        QVERIFY(list->topLevelItem(2)->background(0).color() != QColor(0, 255, 0));
        QVERIFY(s.window.controls().MapList->count() > 0);
        QCOMPARE(s.window.controls().MapList->currentItem()->text(), QStringLiteral("obj/obj_team1"));
        // The server's connecting player is listed with ping 999.
        bool connecting = false;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            connecting |= list->topLevelItem(r)->text(1) == QStringLiteral("999");
        QVERIFY(connecting);

        // The announcement and the kick go out on the following ticks; the server drops the player,
        // and the next status poll no longer lists that address.
        const int bannedSlot = list->topLevelItem(s.rowWithIp(QStringLiteral("10.0.0.7")))->text(0).toInt();
        QVERIFY(s.tickUntil([&] {
            for (const sim::SimPlayer& p : s.server.game().roster()) {
                if (p.slot == bannedSlot)
                    return false;
            }
            return true;
        }));
        QVERIFY(s.tickUntil([&] { return s.rowWithIp(QStringLiteral("10.0.0.7")) < 0; }, 40));
        QVERIFY(s.window.controls().Main->toPlainText().contains(QStringLiteral("for Banned IP !")));
    }

    // Kicks that wait unsent when Stop is pressed were decided on a table from before the pause: after
    // Go they are dropped, not sent to whoever holds the slot now, or to another server's player of
    // that slot. The next table queues the ban kick again if the banned player is still there. Stop can
    // come after the announcement's reply, too: the kick then waits at the head, its announcement gone.
    void kicksWaitingAtStopAreNotSentAfterGo_data()
    {
        QTest::addColumn<bool>("otherServer");
        QTest::addColumn<bool>("announced"); // Stop once the announcement is answered
        QTest::newRow("Go again, the banned player still there") << false << false;
        QTest::newRow("Go to another server") << true << false;
        QTest::newRow("Go again, the announcement answered") << false << true;
        QTest::newRow("Go to another server, the announcement answered") << true << true;
    }
    void kicksWaitingAtStopAreNotSentAfterGo()
    {
        QFETCH(bool, otherServer);
        QFETCH(bool, announced);
        Session s(options(), false);
        s.window.show();
        sim::SimServer other(options());
        QVERIFY(other.listen(0));
        other.game().roster()[3].address = "10.0.0.99:27001"; // slot 3 holds someone not banned there
        QStringList ranOnOther;
        connect(&other, &sim::SimServer::executed, this,
                [&](const QByteArray& c) { ranOnOther << QString::fromLatin1(c); });
        Form1Controls& ui = s.window.controls();
        Session::typeLine(ui.BanEntry, QStringLiteral("10.0.0.7"));
        s.go();
        const SendQueue& queue = s.window.queue();
        if (announced)
            QVERIFY(s.tickUntil([&] { return queue.head() && *queue.head() == QStringLiteral("clientkick 3"); }));
        else
            QVERIFY(s.tickUntil([&] { return queue.kickQueued(3); }));
        QVERIFY(!queue.headSent());

        QTest::mouseClick(ui.Command2, Qt::LeftButton);
        if (otherServer) {
            QTest::keyClick(ui.Server, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(ui.Server, QStringLiteral("127.0.0.1:%1").arg(other.port()));
        }
        QTest::mouseClick(ui.Command1, Qt::LeftButton);
        s.window.timer1().stop();
        QVERIFY(!s.window.queue().kickQueued(3));
        QVERIFY(!s.window.queue().entries().join(u'\n').contains(QStringLiteral("Banned IP")));

        if (otherServer) {
            QVERIFY(s.tickUntil([&] { return s.rowWithIp(QStringLiteral("10.0.0.99")) >= 0; }));
            QVERIFY(s.tickUntil([&] { return s.window.queue().isEmpty(); }));
            QVERIFY2(!ranOnOther.join(u'\n').contains(QStringLiteral("clientkick")), qPrintable(ranOnOther.join(u',')));
        } else {
            QVERIFY(s.tickUntil([&] { return s.window.queue().kickQueued(3); }));
            QVERIFY(s.tickUntil([&] { return !s.playerIn(3) || !s.playerIn(3)->address.startsWith("10.0.0.7:"); }));
        }
    }

    // Go opens a new socket, so the answer to a line already sent cannot come. Such a line is not sent,
    // after its wait, to the server the boxes point at next, nor a second time to the same server when
    // running it twice would show (say, restart). The first answer is lost.
    void lineSentBeforeGoIsNotSentAgain_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sameServer");
        QTest::addColumn<int>("ticks"); // beyond its wait
        QTest::newRow("say, Go to another server") << "say on the first only" << false << 10;
        QTest::newRow("restart, Go to another server") << "restart" << false << SendQueue::kLoadWaitTicks + 5;
        QTest::newRow("restart, Go again to the same server") << "restart" << true << SendQueue::kLoadWaitTicks + 5;
    }
    void lineSentBeforeGoIsNotSentAgain()
    {
        QFETCH(QString, line);
        QFETCH(bool, sameServer);
        QFETCH(int, ticks);
        Session s(options());
        Form1Controls& ui = s.window.controls();
        QVERIFY(s.tickUntil([&] { return s.window.queue().isEmpty(); }));
        sim::SimServer::Faults faults;
        faults.repliesLost << line.section(u' ', 0, 0).toLatin1();
        s.server.setFaults(faults);
        sim::SimServer next(options());
        QVERIFY(next.listen(0));
        sim::SimServer& second = sameServer ? s.server : next;
        QStringList ranOnSecond;
        connect(&second, &sim::SimServer::executed, this,
                [&](const QByteArray& c) { ranOnSecond << QString::fromLatin1(c); });

        Session::typeLine(ui.Text1, line);
        QVERIFY(s.tickUntil([&] { return s.headSent(line); }));
        QTest::mouseClick(ui.Command2, Qt::LeftButton);
        QTest::keyClick(ui.Server, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui.Server, QStringLiteral("127.0.0.1:%1").arg(second.port()));
        ranOnSecond.clear(); // what the first server ran before Go
        QTest::mouseClick(ui.Command1, Qt::LeftButton);
        s.window.timer1().stop();
        QVERIFY(!s.window.queue().entries().contains(line));
        for (int i = 0; i < ticks; ++i) {
            s.window.Timer1_Timer();
            QTest::qWait(20);
        }
        QVERIFY2(!ranOnSecond.contains(line), qPrintable(ranOnSecond.join(u',')));
        QVERIFY(ranOnSecond.contains(QStringLiteral("status")));
    }

    // A kick whose reply does not come is checked with a status query after a wait; it goes again
    // only to the very player it was meant for. The server keeps a kicked client's slot as a zombie for
    // two seconds, then gives it to the next client who connects. "UnnamedSoldier", the game's default
    // name, sits in slot 3 (banned address 10.0.0.7) and in slot 5.
    void lostKickGoesAgainOnlyToItsOwnPlayer_data()
    {
        QTest::addColumn<bool>("banned"); // the ban kick of slot 3, else the administrator types a kick of slot 5
        QTest::addColumn<bool>("replyLost"); // else the kick's request is lost and it did not run
        QTest::addColumn<bool>("rebuilt"); // an sv_maxclients reply empties the player list before the kick
        // An UnnamedSoldier joins from this address after the kick ("same": the kicked player's); empty: none.
        QTest::addColumn<QByteArray>("joinFrom");
        QTest::addColumn<int>("joinAfterMs");
        QTest::newRow("ban kick lost on its way, player still there") << true << false << false << QByteArray() << 0;
        QTest::newRow("ban kick's reply lost, slot stays free") << true << true << false << QByteArray() << 0;
        QTest::newRow("ban kick's reply lost, same name from another address takes the slot")
            << true << true << false << QByteArray("10.0.0.9") << 2500;
        QTest::newRow("ban kick's reply lost, same name still connecting in the slot")
            << true << true << false << QByteArray("10.0.0.9") << 4500;
        QTest::newRow("typed kick lost on its way, player still there") << false << false << false << QByteArray() << 0;
        QTest::newRow("typed kick's reply lost, the player rejoins from the same machine")
            << false << true << false << QByteArray("same") << 3000;
        QTest::newRow("list rebuilt before the kick, kick lost on its way, player still there")
            << false << false << true << QByteArray() << 0;
        QTest::newRow("list rebuilt before the kick, its reply lost, same name from another address")
            << false << true << true << QByteArray("10.0.0.9") << 2500;
    }
    void lostKickGoesAgainOnlyToItsOwnPlayer()
    {
        QFETCH(bool, banned);
        QFETCH(bool, replyLost);
        QFETCH(bool, rebuilt);
        QFETCH(QByteArray, joinFrom);
        QFETCH(int, joinAfterMs);
        const int slot = banned ? 3 : 5;
        const QString kick = QStringLiteral("clientkick %1").arg(slot);
        Session s(options(), false);
        s.keepTime();
        s.window.show();
        sim::SimGame& game = s.server.game();
        game.roster()[3].name = "UnnamedSoldier";
        game.roster()[5].name = "UnnamedSoldier";
        const QByteArray targetAddress = game.roster()[slot].address;
        if (joinFrom == "same")
            joinFrom = targetAddress.left(targetAddress.indexOf(':'));
        sim::SimServer::Faults faults;
        (replyLost ? faults.repliesLost : faults.requestsLost) << "clientkick";
        s.server.setFaults(faults);
        Form1Controls& ui = s.window.controls();
        if (banned)
            Session::typeLine(ui.BanEntry, QStringLiteral("10.0.0.7"));
        s.go();

        QVERIFY(s.secondsUntil([&] {
            const QTreeWidgetItem* row = ui.ListView1->topLevelItem(slot);
            return row && !row->text(2).isEmpty();
        }));
        if (rebuilt)
            Session::typeLine(ui.Text1, QStringLiteral("sv_maxclients"));
        if (!banned)
            Session::typeLine(ui.Text1, kick);
        QVERIFY(s.secondsUntil([&] { return s.headSent(kick); }));
        QCOMPARE(ui.ListView1->topLevelItem(slot)->text(2).isEmpty(), rebuilt);
        if (!joinFrom.isEmpty())
            game.joinAt(s.now + joinAfterMs, "UnnamedSoldier", joinFrom);

        // Half a minute: without the mend, a kick whose replies are lost went out five times in it.
        for (int i = 0; i < 30; ++i)
            s.second();
        QVERIFY2(!s.window.queue().entries().contains(kick), qPrintable(s.window.queue().entries().join(u',')));
        QCOMPARE(s.ran.value(kick), 1);
        QCOMPARE(s.queued.value(kick), 1);
        if (banned)
            QCOMPARE(s.queued.value(QStringLiteral("say \"kicking :UnnamedSoldier for Banned IP !\"")), 1);
        const sim::SimPlayer* now = s.playerIn(slot);
        if (joinFrom.isEmpty()) {
            QVERIFY(!now);
        } else {
            QVERIFY2(now && now->name == "UnnamedSoldier" && now->address.startsWith(joinFrom + ':')
                         && now->address != targetAddress,
                     "the newcomer was kicked");
        }
    }

    // An older server sends a long status table in parts. The check of a kick judges the whole table:
    // a slot missing from its first part is no sign that the kick ran.
    void kickCheckWaitsForTheWholeTable_data()
    {
        QTest::addColumn<int>("intoTheRow"); // where the first datagram ends: bytes into the kicked slot's row
        QTest::newRow("kicked slot's row in the second datagram") << 0;
        QTest::newRow("datagrams split inside the kicked slot's row") << 20;
    }
    void kickCheckWaitsForTheWholeTable()
    {
        QFETCH(int, intoTheRow);
        constexpr int kSlot = 12;
        sim::SimOptions o = options();
        o.players = 16;
        {
            sim::SimGame probe(o);
            const QByteArray table = probe.execute("status").join();
            o.replyTextLimit = int(table.indexOf("\n " + QByteArray::number(kSlot) + ' ')) + 1 + intoTheRow;
            QVERIFY(o.replyTextLimit > 100);
        }
        Session s(o, false);
        s.keepTime();
        s.window.show();
        sim::SimServer::Faults faults;
        faults.requestsLost << "clientkick";
        s.server.setFaults(faults);
        s.go();
        const QString kick = QStringLiteral("clientkick %1").arg(kSlot);
        QVERIFY(s.secondsUntil([&] { return s.window.queue().isEmpty() && s.playerIn(kSlot); }));
        QVERIFY(s.secondsUntil([&] { return s.ran.value(QStringLiteral("status")) > 0; }));
        Session::typeLine(s.window.controls().Text1, kick);

        QVERIFY(s.secondsUntil([&] { return s.ran.value(kick) > 0; }, 40));
        QVERIFY(!s.playerIn(kSlot));
        for (int i = 0; i < 20; ++i)
            s.second();
        QCOMPARE(s.ran.value(kick), 1);
        QVERIFY2(!s.window.queue().entries().contains(kick), qPrintable(s.window.queue().entries().join(u',')));
    }

    // A map typed by hand whose load log is lost is checked like a kick: the table that names the new
    // map shows it ran. The server reads the words of a line without their quotes.
    void lostMapChangeIsCheckedAsTheServerReadsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << "map obj/obj_team2";
        QTest::newRow("map name in quotes") << "map \"obj/obj_team2\"";
        QTest::newRow("command word in quotes") << "\"map\" obj/obj_team2";
    }
    void lostMapChangeIsCheckedAsTheServerReadsIt()
    {
        QFETCH(QString, typed);
        Session s(options(), false);
        s.keepTime();
        s.window.show();
        sim::SimServer::Faults faults;
        faults.repliesLost << "map";
        s.server.setFaults(faults);
        s.go();
        QVERIFY(s.secondsUntil([&] { return s.window.controls().MapList->currentItem() != nullptr; }));
        Session::typeLine(s.window.controls().Text1, typed);
        QVERIFY(s.secondsUntil([&] { return s.server.game().map() == QLatin1String("obj/obj_team2"); }));
        for (int i = 0; i < 30; ++i)
            s.second();
        QCOMPARE(s.ran.value(typed), 1);
        QVERIFY(!s.window.queue().entries().contains(typed));
        QCOMPARE(s.window.controls().MapList->currentItem()->text(), QStringLiteral("obj/obj_team2"));
    }

    void changeAllRefillsTheMapListFromTheServer()
    {
        Session s(options());
        QVERIFY(s.tickUntil([&] { return s.window.queue().isEmpty(); }));

        QTreeWidget* rotation = s.window.controls().Rotation;
        rotation->topLevelItem(1)->setCheckState(0, Qt::Checked); // obj/obj_team2
        rotation->topLevelItem(4)->setCheckState(0, Qt::Checked); // obj/renan
        rotation->setCurrentItem(rotation->topLevelItem(4));
        QTest::mouseClick(s.window.controls().Command5, Qt::LeftButton);
        QCOMPARE(s.window.queue().size(), 6);

        // The map load answers with a log split over several datagrams: none of them may take the
        // "sv_maplist" query that follows the map change.
        QVERIFY(s.tickUntil([&] { return s.window.queue().isEmpty(); }));
        QCOMPARE(s.server.game().map(), QStringLiteral("obj/renan"));
        QCOMPARE(s.server.game().cvar(QStringLiteral("sv_maplist")), QStringLiteral("obj/obj_team2 obj/renan"));
        QCOMPARE(s.server.game().cvar(QStringLiteral("g_gametype")), QStringLiteral("4"));
        QCOMPARE(s.window.controls().MapList->count(), 2);
        QCOMPARE(s.window.controls().MapList->item(0)->text(), QStringLiteral("obj/obj_team2"));
        QCOMPARE(s.window.controls().MapList->item(1)->text(), QStringLiteral("obj/renan"));
    }

    void linkStateSaysWhatTheServerDoes_data()
    {
        QTest::addColumn<QString>("serverPassword");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("expected"); // %1: the server's host:port
        QTest::newRow("answering") << "secret"
                                   << "secret" << false << "%1 is answering, last reply 0 s ago";
        QTest::newRow("wrong password") << "secret"
                                        << "guess" << false
                                        << "The server refused the rcon password: correct it and press Go";
        QTest::newRow("no password on the server")
            << ""
            << "guess" << false << "The server has no rcon password set: it accepts no remote commands";
        QTest::newRow("silent server")
            << "secret"
            << "secret" << true << "No answer from %1 for 5 s: check the address, the port and that the server runs";
    }
    void linkStateSaysWhatTheServerDoes()
    {
        QFETCH(QString, serverPassword);
        QFETCH(QString, typedPassword);
        QFETCH(bool, silent);
        QFETCH(QString, expected);
        sim::SimOptions o = options();
        o.password = serverPassword;
        Session s(o, false);
        s.setSilent(silent);
        s.window.controls().Rconpassword->setText(typedPassword);
        QLabel* line = s.window.controls().LinkState;
        QCOMPARE(line->accessibleName(), QStringLiteral("Connection state"));
        QVERIFY2(s.linkState().startsWith(QStringLiteral("Not connected")), qPrintable(s.linkState()));
        // Visible in the compact view, below every control of the inventory.
        QVERIFY(line->geometry().right() < s.window.width());
        QVERIFY(line->y() >= s.window.controls().ListView1->geometry().bottom());

        s.go();
        QCOMPARE(s.linkState(), QStringLiteral("Waiting for the first answer from ") + s.address());
        const QString wanted = expected.arg(s.address());
        QVERIFY2(s.tickUntil([&] { return s.linkState() == wanted; }, 20), qPrintable(s.linkState()));
        QVERIFY(line->styleSheet().contains(QStringLiteral("background-color")));

        QTest::mouseClick(s.window.controls().Command2, Qt::LeftButton);
        QCOMPARE(s.linkState(), QStringLiteral("Not connected: stopped, press Go to carry on"));
    }

    // Every text the connection line shows can be read whole in the folded window at the default font
    // size, on one line or two: none is cut off (the tooltip is not where a hint should have to be).
    void connectionLineFitsTheFoldedWindow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("not connected yet") << "start";
        QTest::newRow("waiting for the first answer") << "waiting";
        QTest::newRow("answering") << "answering";
        QTest::newRow("no answer for minutes") << "no answer";
        QTest::newRow("password refused") << "refused";
        QTest::newRow("no rcon password on the server") << "no password";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("connection failed") << "failed";
    }
    void connectionLineFitsTheFoldedWindow()
    {
        QFETCH(QString, state);
        sim::SimOptions o = options();
        if (state == u"no password")
            o.password.clear();
        Session s(o, false);
        s.window.show();
        if (state == u"refused" || state == u"no password")
            s.window.controls().Rconpassword->setText(QStringLiteral("guess"));
        if (state == u"failed") {
            quint16 closed;
            {
                test::UdpPeer gone;
                closed = gone.port();
            }
            s.window.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(closed));
        }
        if (state != u"start")
            s.go();
        if (state == u"answering") {
            QVERIFY(s.tickUntil([&] { return s.linkState().contains(QStringLiteral("is answering")); }));
        } else if (state == u"no answer") {
            s.setSilent(true);
            for (int i = 0; i < 150; ++i)
                s.window.Timer1_Timer();
            QVERIFY2(s.linkState().contains(QStringLiteral(" for 150 s")), qPrintable(s.linkState()));
        } else if (state == u"refused") {
            QVERIFY(s.tickUntil([&] { return s.linkState().contains(QStringLiteral("refused")); }));
        } else if (state == u"no password") {
            QVERIFY(s.tickUntil([&] { return s.linkState().contains(QStringLiteral("no rcon password")); }));
        } else if (state == u"stopped") {
            QTest::mouseClick(s.window.controls().Command2, Qt::LeftButton);
        } else if (state == u"failed") {
            s.window.Timer1_Timer();
            if (test::runningUnderWine())
                QSKIP("Wine reports no ICMP port unreachable on a UDP socket");
            QTRY_VERIFY(s.linkState().contains(QStringLiteral("failed")));
        }

        QCOMPARE(s.window.outerWidth(), 6180); // folded
        QLabel* line = s.window.controls().LinkState;
        QVERIFY(line->isVisible());
        QVERIFY(QRect(QPoint(), s.window.size()).contains(line->geometry()));
        const QRect room = line->contentsRect();
        const QRect needed
            = line->fontMetrics().boundingRect(room, int(line->alignment()) | Qt::TextWordWrap, line->text());
        QVERIFY2(room.contains(needed),
                 qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                .arg(line->text())
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
    }

    void replyAgeCountsAndStaleRowsTurnGrey()
    {
        Session s(options());
        QTreeWidget* list = s.window.controls().ListView1;
        QVERIFY(
            s.tickUntil([&] { return s.window.queue().isEmpty() && s.rowWithIp(QStringLiteral("10.0.0.7")) >= 0; }));
        const QRegularExpression age(QStringLiteral("is answering, last reply (\\d+) s ago$"));
        const int before = age.match(s.linkState()).captured(1).toInt();
        s.window.Timer1_Timer();
        s.window.Timer1_Timer();
        QCOMPARE(age.match(s.linkState()).captured(1).toInt(), before + 2);
        const QColor usual = list->topLevelItem(3)->foreground(3).color();

        // The server goes away: three status polls later the rows are shown as out of date.
        s.setSilent(true);
        for (int i = 0; i < 31; ++i)
            s.window.Timer1_Timer();
        QVERIFY2(s.linkState().startsWith(QStringLiteral("No answer from ")), qPrintable(s.linkState()));
        // The colour follows the state, not each new text.
        QVERIFY2(s.window.controls().LinkState->styleSheet().contains(QStringLiteral("#c06000")),
                 qPrintable(s.window.controls().LinkState->styleSheet()));
        QCOMPARE(list->topLevelItem(3)->foreground(3).color(), QColor(128, 128, 128));
        const QPoint at = list->visualItemRect(list->topLevelItem(3)).center();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Out of date: no status reply since ")),
                 qPrintable(QToolTip::text()));

        s.setSilent(false);
        QVERIFY(s.tickUntil([&] { return list->topLevelItem(3)->foreground(3).color() == usual; }, 40));
        QVERIFY(s.linkState().contains(QStringLiteral("is answering")));
        QVERIFY2(s.window.controls().LinkState->styleSheet().contains(QStringLiteral("#1e8a2e")),
                 qPrintable(s.window.controls().LinkState->styleSheet()));
    }

    void socketErrorLeavesTheLinkNotConnected()
    {
        MessageBox::setTestSink([](const QString&) {});
        FakePlatform platform;
        QTemporaryDir dir;
        quint16 port;
        {
            test::UdpPeer gone;
            port = gone.port();
        }
        Form1 w(platform, dir.path());
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        w.timer1().stop();
        w.Timer1_Timer();
        if (test::runningUnderWine())
            QEXPECT_FAIL("",
                         "Wine reports no ICMP port unreachable on a UDP socket; Windows does (WSAECONNRESET, with "
                         "SIO_UDP_CONNRESET on, as Qt sets it)",
                         Abort);
        QTRY_COMPARE(w.controls().LinkState->text(),
                     QStringLiteral("Not connected: the connection failed, check the address and press Go"));
    }
};

QTEST_MAIN(TestAgainstSimServer)
#include "tst_simserver.moc"
