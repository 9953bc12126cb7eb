// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Watched servers against simulated game servers on 127.0.0.1, each on its own UDP socket. The
// scheduler is ticked by hand, with a short wait for the replies between ticks.
#include "RecordingSimServer.h"
#include "UdpPeer.h"
#include "link/SendQueue.h"
#include "session/ReplyIntake.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace keldrin;

namespace {

/// The window's rules, as the watchers ask for them.
struct Rules : ReplyHost
{
    QStringList banned;
    // Off by default, so a test that bans by address is not disturbed by pings.
    bool kickHighPings = false;
    QString foregroundWindowTitle() override { return {}; }
    bool stopWhenInGame() override { return false; }
    bool highPingKick() override { return kickHighPings; }
    // The limit as text, as the interface asks for it: a simulated ping of 300 lies above it and
    // one of 50 below.
    QString minPingText() override { return QStringLiteral("100"); }
    QStringList bans() override { return banned; }
    void showUserInfo(const QString&) override { }
};

/// A simulated server that records what it ran, with the password the saved servers below carry.
struct Server : test::RecordingSimServer
{
    // The default password equals the one saved() stores, so a test names a password only where
    // the two must differ.
    explicit Server(const qint64& clockMs, const QString& password = QStringLiteral("secret"))
        : RecordingSimServer(clockMs, password)
    {
    }
};

// An entry as the saved servers list holds it. The defaults make it one that is watched and whose
// password a default Server accepts; pass false for watched to get an entry that must be left
// alone.
SavedServer saved(const QString& name, const QString& address, bool watched = true,
                  const QString& password = QStringLiteral("secret"))
{
    SavedServer s;
    s.name = name;
    s.address = address;
    s.password = password;
    s.watched = watched;
    return s;
}

} // namespace

class TestServerWatch : public QObject
{
    Q_OBJECT

    Rules rules;
    // Built with a reference to rules, so it stands after that member: members are destroyed in
    // reverse order, and the rules must outlive it.
    std::unique_ptr<ServerWatch> watch;
    // Every line the watch has logged in the current test, for all servers together; logOf() picks
    // out those of one server.
    QStringList log;
    // What the watch reads as the current time, through the clock set in init().
    QDateTime now;
    // Not set back between tests, unlike now: it only moves forward.
    qint64 ms = 0; // the simulated servers' clock
    QByteArrayList lostReplies; // commands whose replies the servers lose: not waited for

    // Ticks, each followed by the replies of every server but the quiet ones (those never answer).
    void ticks(int n, const QStringList& quiet = {})
    {
        for (int i = 0; i < n; ++i) {
            now = now.addSecs(1);
            ms += 1000;
            watch->tick();
            // A little while for what a quiet server sends back, a "port unreachable" say.
            QTest::qWait(5);
            (void)QTest::qWaitFor(
                [&] {
                    for (const ServerSession* w : watch->watchers()) {
                        const SendQueue* queue = &w->queue();
                        if (!quiet.contains(w->name()) && queue && queue->headSent()
                            && !lostReplies.contains(queue->head()->section(u' ', 0, 0).toLatin1()))
                            return false;
                    }
                    return true;
                },
                2000);
        }
    }
    bool tickUntil(const std::function<bool()>& done, int maxTicks = 80, const QStringList& quiet = {})
    {
        for (int i = 0; i < maxTicks && !done(); ++i)
            ticks(1, quiet);
        return done();
    }
    QStringList logOf(const QString& name) const
    {
        QStringList lines;
        for (const QString& line : log) {
            const QString tag = QStringLiteral(" [%1] ").arg(name);
            if (line.contains(tag))
                lines << line.mid(line.indexOf(tag) + tag.size());
        }
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        // Assigned in place, so the object that the watch refers to stays the same one.
        rules = Rules();
        log.clear();
        lostReplies.clear();
        // A fixed start, so no result depends on the day or hour of the run.
        now = QDateTime(QDate(2026, 12, 1), QTime(12, 0, 0));
        watch = std::make_unique<ServerWatch>(rules);
        // The real timer must stay off: a tick of its own between two made by hand would send
        // datagrams that the tests' counts do not expect.
        watch->setAutoTick(false);
        watch->setClock([this] { return now; });
        connect(watch.get(), &ServerWatch::logged, this, [this](const QString& line) { log << line; });
    }
    // Runs after the test function has returned, so the watch outlives the servers and peers that
    // are local to the test.
    void cleanup() { watch.reset(); }

    void watchesEveryMarkedServerAtOneDatagramATick()
    {
        Server alpha(ms), beta(ms), gamma(ms);
        watch->setAutoTick(true);
        watch->follow(
            {saved("alpha", alpha.address()), saved("beta", beta.address()), saved("gamma", gamma.address(), false)});
        QVERIFY(watch->timer().isActive());
        QCOMPARE(watch->watchers().size(), 2);
        watch->setAutoTick(false);

        QVERIFY(tickUntil([&] { return alpha.count("status") >= 2 && beta.count("status") >= 2; }, 30));
        // One datagram a tick: four start-up queries, then a status every ten ticks.
        const QList<QByteArray> polled {"sv_privateclients", "sv_maxclients", "sv_maplist", "status", "status"};
        QCOMPARE(alpha.ran, polled);
        QCOMPARE(beta.ran, polled);
        QVERIFY(gamma.ran.isEmpty());

        ServerSession* a = watch->watcher(QStringLiteral("alpha"));
        QCOMPARE(a->stateText(), QStringLiteral("answering"));
        QCOMPARE(a->map(), QStringLiteral("obj/obj_team1"));
        QCOMPARE(a->players(), 2);
        QCOMPARE(a->slotCount(), 20);
        QCOMPARE(a->lastStatusAt().secsTo(now), 0);
        ticks(3);
        QCOMPARE(a->lastStatusAt().secsTo(now), 3);

        // Unmarked: its watcher and socket go at once.
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address(), false)});
        QCOMPARE(watch->watchers().size(), 1);
        watch->stopAll();
        QVERIFY(!watch->timer().isActive());
        QCOMPARE(a->localPort(), quint16(0));
        const qsizetype ranBefore = alpha.ran.size();
        ticks(12);
        QCOMPARE(alpha.ran.size(), ranBefore);
        QVERIFY(log.isEmpty());
    }

    // Each case gives the rule that should catch the player in slot 3 and, in said, alpha's
    // complete log in order. Any further line logged for alpha fails the case.
    void bannedPlayerIsKickedWhereHePlays_data()
    {
        QTest::addColumn<QString>("ban");
        QTest::addColumn<bool>("kickHighPings");
        QTest::addColumn<int>("ping");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QByteArrayList>("repliesLost");
        const QString banned = QStringLiteral("kicked 10.9.8.7 (banned)");
        QTest::newRow("an address") << "10.9.8.7" << false << 50 << QStringList {banned} << QByteArrayList();
        QTest::newRow("a range") << "10.9.*" << false << 50 << QStringList {banned} << QByteArrayList();
        QTest::newRow("a high ping, the fourth status in a row")
            << "" << true << 300 << QStringList {"kicked 10.9.8.7 (high ping)"} << QByteArrayList();
        // The kick waits for its reply, then a status table tells that it ran: it is not sent again.
        QTest::newRow("the kick's reply lost")
            << "10.9.8.7" << false << 50 << QStringList {"no answer for 5 s", banned, "answering again"}
            << QByteArrayList {"clientkick"};
    }
    void bannedPlayerIsKickedWhereHePlays()
    {
        QFETCH(QString, ban);
        QFETCH(bool, kickHighPings);
        QFETCH(int, ping);
        QFETCH(QStringList, said);
        QFETCH(QByteArrayList, repliesLost);
        Server alpha(ms), beta(ms);
        sim::SimServer::Faults lost;
        // The same list goes to the simulated server, which loses the replies, and to lostReplies,
        // which keeps ticks() from waiting for them. Set only in the first, it would cost two
        // seconds for each tick with the kick open.
        lost.repliesLost = repliesLost;
        alpha.sim.setFaults(lost);
        lostReplies = repliesLost;
        alpha.sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", ping));
        // Near misses of both the address and the range, with a low ping.
        beta.sim.game().roster().append(test::simPlayer(3, "Trent", "10.90.8.7", 50));
        rules.banned = QStringList {ban};
        rules.kickHighPings = kickHighPings;
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address())});

        // The high ping case needs four statuses at ten ticks apart, for which the default limit
        // of 80 ticks leaves room.
        QVERIFY(tickUntil([&] { return alpha.count("clientkick 3") > 0; }));
        // The command run just before the kick must be its announcement.
        QVERIFY(alpha.ran.at(alpha.ran.indexOf("clientkick 3") - 1).startsWith("say "));
        // As a real server does, the table lists the slot as just kicked for a while, address and all:
        // that is no player to kick.
        sim::SimPlayer zombie = test::simPlayer(3, "", "10.9.8.7", 999);
        zombie.state = sim::SimPlayer::Zombie;
        alpha.sim.game().roster().append(zombie);
        // With a status every ten ticks, 25 ticks bring the table with the zombie at least twice,
        // so a kick of that entry would have had time to go out and spoil the count of 1.
        ticks(25);
        QCOMPARE(alpha.count("clientkick 3"), 1);
        QVERIFY(std::none_of(beta.ran.cbegin(), beta.ran.cend(),
                             [](const QByteArray& c) { return c.startsWith("clientkick"); }));
        QCOMPARE(logOf(QStringLiteral("alpha")), said);
        QVERIFY(logOf(QStringLiteral("beta")).isEmpty());
        // The two players the simulated game starts with: the kicked one is gone, and the zombie
        // in his slot is not counted.
        QCOMPARE(watch->watcher(QStringLiteral("alpha"))->players(), 2);
    }

    // A hostile server floods its link with replies that flip its state: what another server logged
    // stays, its own changes are folded, and a link nobody looks at reads a bounded number a second.
    void floodNeitherWipesTheLogNorFloodsTheLink()
    {
        Server alpha(ms);
        alpha.sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 50));
        rules.banned = QStringList {QStringLiteral("10.9.8.7")};
        test::UdpPeer hostile;
        watch->follow({saved("alpha", alpha.address()), saved("hostile", QStringLiteral("127.0.0.1:%1").arg(hostile.port()))});
        QVERIFY(tickUntil([&] { return logOf(QStringLiteral("alpha")).contains(QStringLiteral("kicked 10.9.8.7 (banned)")); },
                          80, {"hostile"}));
        ServerSession* h = watch->watcher(QStringLiteral("hostile"));
        QVERIFY(hostile.waitForDatagrams(1));
        const quint64 before = h->datagramsReceived();
        for (int second = 0; second < 3; ++second) {
            for (int i = 0; i < 2000; ++i)
                hostile.replyText(i % 2 ? QByteArray("Bad rconpassword.\n") : QByteArray("ok\n"));
            QTest::qWait(50);
            ticks(1, {"hostile"});
        }
        QVERIFY2(h->datagramsReceived() - before <= 4 * ServerSession::kBackgroundDatagramsPerTick,
                 QByteArray::number(h->datagramsReceived() - before).constData());
        const QString shown = watch->log().text();
        QVERIFY(shown.contains(QStringLiteral("[alpha] kicked 10.9.8.7 (banned)")));
        QVERIFY2(watch->log().lines().size() < 10, qPrintable(shown));
    }

    // The kick waits behind its announcement; a table then shows someone else in the slot: the kick is
    // dropped unsent, and nothing is said of it.
    void kickDroppedAsItsSlotChangesHandsIsNotSaid()
    {
        test::UdpPeer peer;
        rules.banned = QStringList {"10.9.8.7"};
        watch->follow({saved("alpha", QStringLiteral("127.0.0.1:%1").arg(peer.port()))});
        const auto table = [](const sim::SimPlayer& inSlot3) {
            return "map: obj/obj_team1\n"
                   "num score ping name            lastmsg address               qport rate  \n"
                   "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
                + sim::SimGame::statusRow(inSlot3) + "\n";
        };
        const QList<QByteArray> replies {
            "\"sv_privateClients\" is:\"0\", the default\n", "\"sv_maxclients\" is:\"20\" default:\"1\"\n",
            "\"sv_maplist\" is:\"obj/obj_team1\" default:\"\"\n", table(test::simPlayer(3, "Mallory", "10.9.8.7", 50)),
            "console: kicking :Mallory for Banned IP !\n"};
        for (qsizetype i = 0; i < replies.size(); ++i) {
            watch->tick();
            QVERIFY(peer.waitForDatagrams(int(i) + 1));
            peer.replyText(replies.at(i));
            QTRY_VERIFY(!watch->watchers().first()->queue().headSent());
        }
        QVERIFY(peer.received.last().endsWith("say \"kicking :Mallory for Banned IP !\""));
        QCOMPARE(watch->watchers().first()->queue().entries(), QStringList {"clientkick 3"});
        peer.replyText(table(test::simPlayer(3, "Trent", "10.1.1.1", 50)));
        QTRY_VERIFY(watch->watchers().first()->queue().isEmpty());
        ticks(3);
        QCOMPARE(peer.received.size(), replies.size());
        QVERIFY(log.isEmpty());
    }

    // The kick at the head is answered by the table that shows it ran, and the same table empties the
    // slots of many more waiting kicks, which go in one pass: the log still says whom the answered kick
    // was for, not the one queued next for its slot.
    void answeredKickIsLoggedWhenManyWaitingKicksAreDropped()
    {
        test::UdpPeer peer;
        rules.banned = QStringList {"10.9.*"};
        watch->follow({saved("alpha", QStringLiteral("127.0.0.1:%1").arg(peer.port()))});
        const auto table = [](const QList<sim::SimPlayer>& players) {
            QByteArray text = "map: obj/obj_team1\n"
                              "num score ping name            lastmsg address               qport rate  \n"
                              "--- ----- ---- --------------- ------- --------------------- ----- ----- \n";
            for (const sim::SimPlayer& p : players)
                text += sim::SimGame::statusRow(p);
            return text + "\n";
        };
        QList<sim::SimPlayer> banned;
        for (int slot = 3; slot <= 12; ++slot)
            banned << test::simPlayer(slot, "Mallory" + QByteArray::number(slot), "10.9.8." + QByteArray::number(slot),
                                      50);
        const QList<QByteArray> replies {"\"sv_privateClients\" is:\"0\", the default\n",
                                         "\"sv_maxclients\" is:\"20\" default:\"1\"\n",
                                         "\"sv_maplist\" is:\"obj/obj_team1\" default:\"\"\n", table(banned),
                                         "console: kicking :Mallory3 for Banned IP !\n"};
        ServerSession* a = watch->watchers().first();
        for (qsizetype i = 0; i < replies.size(); ++i) {
            watch->tick();
            QVERIFY(peer.waitForDatagrams(int(i) + 1));
            peer.replyText(replies.at(i));
            QTRY_VERIFY(!a->queue().headSent());
        }
        QCOMPARE(a->queue().size(), 19);
        QCOMPARE(a->queue().at(0), QStringLiteral("clientkick 3"));
        // The kick's reply is lost; the check's table shows everyone gone, and another banned player in slot 3.
        for (int i = 0; i < 12 && !peer.commands().endsWith(QStringLiteral("status")); ++i) {
            watch->tick();
            QTest::qWait(5);
        }
        QCOMPARE(peer.commands().last(), QStringLiteral("status"));
        peer.replyText(table({test::simPlayer(3, "Eve", "10.9.9.3", 50)}));
        QTRY_VERIFY(a->queue().entries().contains(QStringLiteral("say \"kicking :Eve for Banned IP !\"")));
        QCOMPARE(a->queue().entries().filter(QStringLiteral("kick")).size(), 2);
        QCOMPARE(logOf(QStringLiteral("alpha")).filter(QStringLiteral("kicked")),
                 QStringList {"kicked 10.9.8.3 (banned)"});
        // Eve's kick in turn is logged as hers.
        for (int i = 0; i < 6 && !a->queue().isEmpty(); ++i) {
            const qsizetype sent = peer.received.size();
            watch->tick();
            QVERIFY(peer.waitForDatagrams(int(sent) + 1));
            peer.replyText("console: done\n");
            QTRY_VERIFY(!a->queue().headSent());
        }
        QCOMPARE(logOf(QStringLiteral("alpha")).filter(QStringLiteral("kicked")),
                 (QStringList {"kicked 10.9.8.3 (banned)", "kicked 10.9.9.3 (banned)"}));
    }

    void silentServerIsSaidSoWhileOthersArePolled()
    {
        Server alpha(ms), beta(ms);
        alpha.sim.setFaults({true, -1, {}, {}});
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address())});
        ticks(12, {"alpha"});
        ServerSession* a = watch->watcher(QStringLiteral("alpha"));
        QCOMPARE(a->stateText(), QStringLiteral("no answer for 12 s"));
        QCOMPARE(logOf(QStringLiteral("alpha")), QStringList {"no answer for 5 s"});
        QCOMPARE(watch->watcher(QStringLiteral("beta"))->stateText(), QStringLiteral("answering"));
        QCOMPARE(beta.ran.size(), 5); // four start-up queries, then the status of the twelfth tick
        alpha.sim.setFaults({});
        QVERIFY(tickUntil([&] { return a->stateText() == QLatin1String("answering"); }, 5));
        QCOMPARE(logOf(QStringLiteral("alpha")), (QStringList {"no answer for 5 s", "answering again"}));
    }

    void serverThatIsDownIsPolledUntilItComesUp()
    {
        quint16 port = 0;
        {
            Server gone(ms);
            port = gone.sim.port();
        }
        watch->follow({saved("alpha", QStringLiteral("127.0.0.1:%1").arg(port))});
        ticks(6, {"alpha"});
        ServerSession* a = watch->watcher(QStringLiteral("alpha"));
        QCOMPARE(a->stateText(), QStringLiteral("no answer for 6 s"));
        sim::SimOptions o;
        o.password = QStringLiteral("secret");
        sim::SimServer back(o);
        QVERIFY(back.listen(port));
        back.setClock([this] { return ms; });
        QVERIFY2(tickUntil([&] { return a->stateText() == QLatin1String("answering"); }, 5),
                 qPrintable(a->stateText()));
    }

    void serverThatCannotBePolledSaysWhy_data()
    {
        QTest::addColumn<QString>("savedPassword");
        QTest::addColumn<QString>("serverPassword");
        QTest::addColumn<QString>("address"); // empty: the server's own
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("polled");
        QTest::newRow("password refused")
            << "wrong"
            << "secret" << QString() << "password refused" << QStringList {"refused the rcon password"} << true;
        QTest::newRow("no rcon password set on the server")
            << "secret"
            << "" << QString() << "no rcon password set" << QStringList {"has no rcon password set"} << true;
        QTest::newRow("no password stored") << ""
                                            << "secret" << QString() << "no password stored" << QStringList() << false;
        QTest::newRow("not host:port") << "secret"
                                       << "secret"
                                       << "nowhere"
                                       << "no host:port" << QStringList() << false;
        QTest::newRow("a port that is not one") << "secret"
                                                << "secret"
                                                << "127.0.0.1:99999"
                                                << "no host:port" << QStringList() << false;
    }
    void serverThatCannotBePolledSaysWhy()
    {
        QFETCH(QString, savedPassword);
        QFETCH(QString, serverPassword);
        QFETCH(QString, address);
        QFETCH(QString, state);
        QFETCH(QStringList, said);
        QFETCH(bool, polled);
        Server alpha(ms, serverPassword), beta(ms);
        watch->follow({saved("alpha", address.isEmpty() ? alpha.address() : address, true, savedPassword),
                       saved("beta", beta.address())});
        ticks(4);
        ServerSession* a = watch->watcher(QStringLiteral("alpha"));
        QCOMPARE(a->stateText(), state);
        QCOMPARE(logOf(QStringLiteral("alpha")), said);
        QCOMPARE(a->localPort() != 0, polled);
        QCOMPARE(beta.ran.size(), 4);
    }

    void windowsServerIsNotPolledTwice()
    {
        Server alpha(ms), beta(ms);
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address())});
        ticks(2);
        // The window's boxes may spell it with blanks around it: Go finds the same session.
        ServerSession* a = watch->sessionFor(QStringLiteral(" %1 ").arg(alpha.address()));
        QCOMPARE(a, watch->watcher(QStringLiteral("alpha")));
        const quint16 port = a->localPort();
        a->setWindowSending(true);
        ticks(4);
        QCOMPARE(alpha.ran.size(), 2);
        QCOMPARE(beta.ran.size(), 4);
        QCOMPARE(watch->sendToAll(QStringLiteral("say hi")), QStringList {"beta"});
        // Marks followed again while the window sends for it: the same link goes on.
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address())});
        QCOMPARE(a->localPort(), port);
        a->setWindowSending(false);
        ticks(1);
        // Not started afresh: the start-up queries go on where they were.
        QCOMPARE(alpha.ran.mid(2), QList<QByteArray> {"sv_maplist"});
        QCOMPARE(a->localPort(), port);
    }

    // Two saved names of one server: polled once, under the first name; once that name is no longer
    // watched there, or no longer names this server, the other one polls it.
    void serverSavedTwiceIsPolledUnderOneName_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("first unticked") << "untick";
        QTest::newRow("first forgotten") << "forget";
        QTest::newRow("first moved elsewhere") << "move";
    }
    void serverSavedTwiceIsPolledUnderOneName()
    {
        QFETCH(QString, change);
        Server alpha(ms), other(ms);
        // A name for 127.0.0.1 that the system's resolver may not know.
        watch->setHostLookup([](const QString& name, QObject* context, auto done) {
            QTimer::singleShot(0, context, [name, done] {
                done(name == QLatin1String("alpha.test") ? QList<QHostAddress> {QHostAddress::LocalHost}
                                                         : QList<QHostAddress> {});
            });
        });
        const SavedServer first = saved("alpha", alpha.address());
        const SavedServer second = saved("alias", QStringLiteral("alpha.test:%1").arg(alpha.sim.port()));
        watch->follow({first, second});
        QTRY_COMPARE(watch->duplicateOf(QStringLiteral("alias")), QStringLiteral("alpha"));
        QCOMPARE(watch->watchers().size(), 1);
        ticks(12);
        QCOMPARE(alpha.count("sv_maxclients"), 1);

        QList<SavedServer> now {second};
        if (change == QLatin1String("untick"))
            now.prepend(saved("alpha", alpha.address(), false));
        else if (change == QLatin1String("move"))
            now.prepend(saved("alpha", other.address()));
        watch->follow(now);
        QVERIFY(watch->duplicateOf(QStringLiteral("alias")).isEmpty());
        ServerSession* alias = watch->watcher(QStringLiteral("alias"));
        QVERIFY(alias);
        const int polls = alpha.count("status");
        QVERIFY(tickUntil([&] { return alpha.count("status") >= polls + 2; }, 25));
        QCOMPARE(alias->stateText(), QStringLiteral("answering"));
    }

    void lineSentToAllReachesEachOnce()
    {
        Server alpha(ms), beta(ms), gamma(ms);
        gamma.sim.setFaults({true, -1, {}, {}});
        watch->follow({saved("alpha", alpha.address()), saved("beta", beta.address()), saved("gamma", gamma.address()),
                       saved("delta", QStringLiteral("127.0.0.1:1"), true, QString())});
        ticks(2, {"gamma"});
        // Only to those that answer now: a silent one would run it whenever it came back, unseen.
        QStringList missed;
        QCOMPARE(watch->sendToAll(QStringLiteral("say hello all"), &missed), (QStringList {"alpha", "beta"}));
        QCOMPARE(missed, (QStringList {"gamma", "delta"}));
        QVERIFY(tickUntil([&] { return alpha.count("say hello all") && beta.count("say hello all"); }, 10, {"gamma"}));
        ticks(12, {"gamma"});
        QCOMPARE(alpha.count("say hello all"), 1);
        QCOMPARE(beta.count("say hello all"), 1);
        const QString reply
            = QStringLiteral("say hello all: console: hello all / broadcast: print \"console: hello all\\n\"");
        QCOMPARE(logOf(QStringLiteral("alpha")), QStringList {reply});
        QCOMPARE(logOf(QStringLiteral("beta")), QStringList {reply});
        QVERIFY(!watch->watcher(QStringLiteral("gamma"))->queue().entries().contains(QStringLiteral("say hello all")));
        // A password never goes to all: the log would show it.
        QVERIFY(watch->sendToAll(QStringLiteral("rconpassword newone")).isEmpty());
    }
};

// Runs on a QCoreApplication: the sockets need its event loop, but no display is needed.
QTEST_GUILESS_MAIN(TestServerWatch)
#include "tst_serverwatch.moc"
