// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window going from one simulated game server to another while lines wait for the first: each
// line reaches the server it was queued for or none, never the next one. Driven through the real
// window with the user's events; the window's tick and the watch's are called by hand, with the
// replies arriving over the sockets between them.
#include "Form1.h"
#include "Form1Controls.h"
#include "MessageBox.h"
#include "RecordingSimServer.h"
#include "SavedServersMenu.h"
#include "UdpPeer.h"
#include "WindowTicks.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "records/PlayerRecords.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"
#include "settings/FolderCredentialStore.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace keldrin;

namespace {
using Server = test::RecordingSimServer;

bool ranAny(const Server& server, const QByteArray& marker)
{
    return std::any_of(server.ran.cbegin(), server.ran.cend(),
                       [&marker](const QByteArray& c) { return c.contains(marker); });
}
} // namespace

class TestSessions : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    FakePlatform platform;
    std::unique_ptr<Server> alpha, beta;
    std::unique_ptr<Form1> w;
    QStringList messages;
    qint64 ms = 0;

    QString entry(const QString& key) const { return FolderCredentialStore::entryName(dir->path(), key); }

    void open(bool alphaWatched, const QByteArray& moreLines = {})
    {
        QFile file(dir->filePath(QStringLiteral("SavedServers.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("alpha\t" + alpha->address() + (alphaWatched ? "\twatch" : "") + "\r\n").toLatin1() + moreLines);
        file.close();
        w = std::make_unique<Form1>(platform, dir->path());
        w->serverWatch().setAutoTick(false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void tick() { test::tickWindowAndWatch(*w, ms); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    void enter(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void go(const Server& server, const QString& password) { go(server.address(), password); }
    void go(const QString& address, const QString& password)
    {
        QLineEdit* box = w->controls().Server;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, address);
        QLineEdit* pw = w->controls().Rconpassword;
        pw->setFocus();
        QTest::keyClick(pw, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pw, password);
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop(); // the test ticks by hand
    }
    QString console() const { return w->controls().Main->toPlainText(); }

private Q_SLOTS:
    void init()
    {
        messages.clear();
        MessageBox::setTestSink([this](const QString& m) { messages << m; });
        dir = std::make_unique<QTemporaryDir>();
        platform.store.entries.clear();
        platform.store.holdAnswers = false;
        platform.store.setAvailable(true);
        alpha = std::make_unique<Server>(ms, QStringLiteral("alpha-pw"));
        beta = std::make_unique<Server>(ms, QStringLiteral("beta-pw"));
        platform.store.entries.insert(entry(SavedServers::credentialKey(QStringLiteral("alpha"))),
                                      SavedServers::entryText(alpha->address(), QStringLiteral("alpha-pw")));
    }
    void cleanup()
    {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        w.reset();
        alpha.reset();
        beta.reset();
        MessageBox::setTestSink({});
    }

    // Each row: what the administrator does with the window on alpha, then Go on beta at once. The
    // lines must reach alpha when it is watched (its session goes on), and no server otherwise.
    void linesStayWithTheirServer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("alphaWatched");
        QTest::addColumn<QByteArray>("marker"); // a piece of what the action sends
        for (const bool watched : {false, true}) {
            const char* how = watched ? "watched" : "unwatched";
            QTest::addRow("Change All, %s", how) << "change all" << watched << QByteArray("g_gametype");
            QTest::addRow("typed clientkick, %s", how) << "typed kick" << watched << QByteArray("clientkick 1");
            QTest::addRow("console say, %s", how) << "console say" << watched << QByteArray("hello alpha");
            QTest::addRow("player menu kick, %s", how) << "menu kick" << watched << QByteArray("clientkick");
            QTest::addRow("Set waiting for its passwords, %s", how) << "set" << watched << QByteArray("restart");
        }
    }
    void linesStayWithTheirServer()
    {
        QFETCH(QString, action);
        QFETCH(bool, alphaWatched);
        QFETCH(QByteArray, marker);
        if (action == QLatin1String("set")) {
            // The join password of the panel is still on its way when Set is pressed.
            platform.store.entries.insert(entry(QStringLiteral("Password")), QStringLiteral("join"));
            platform.store.holdAnswers = true;
        }
        open(alphaWatched);
        if (action == QLatin1String("set"))
            platform.store.answerHeld(entry(SavedServers::credentialKey(QStringLiteral("alpha"))));
        go(*alpha, QStringLiteral("alpha-pw"));
        ticks(6);
        QVERIFY(w->controls().ListView1->topLevelItem(1));
        QCOMPARE(w->controls().ListView1->topLevelItem(1)->text(2), QStringLiteral("Bob"));

        if (action == QLatin1String("change all")) {
            QTest::mouseClick(w->controls().Command5, Qt::LeftButton);
        } else if (action == QLatin1String("typed kick")) {
            enter(w->controls().Text1, QStringLiteral("clientkick 1"));
        } else if (action == QLatin1String("console say")) {
            enter(w->controls().ConsoleSay, QStringLiteral("hello alpha"));
        } else if (action == QLatin1String("menu kick")) {
            QTreeWidget* list = w->controls().ListView1;
            auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
            QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                              list->visualItemRect(list->topLevelItem(1)).center());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            auto* kick = w->findChild<QAction*>(QStringLiteral("mnuKick"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(kick).center());
            QTRY_VERIFY(!menu->isVisible());
        } else if (action == QLatin1String("set")) {
            QTest::mouseClick(w->controls().Command7, Qt::LeftButton);
        }
        QVERIFY(!ranAny(*alpha, marker));

        go(*beta, QStringLiteral("beta-pw"));
        if (action == QLatin1String("set"))
            platform.store.answerHeld();
        ticks(25);
        QVERIFY2(!ranAny(*beta, marker), beta->ran.join(", ").constData());
        QVERIFY(beta->count("status") >= 2);
        QCOMPARE(ranAny(*alpha, marker), alphaWatched);
        if (!alphaWatched)
            QVERIFY2(console().contains(alpha->address())
                         && console().contains(QStringLiteral("not sent"), Qt::CaseInsensitive),
                     qPrintable(console()));
    }

    // Lines queued before any Go go to the server Go opens; Stop and Go again on the same server keeps
    // what waits, and a watched server that the window stops sending for goes on being polled.
    void linesBeforeGoAndAcrossStop()
    {
        open(true);
        enter(w->controls().Text1, QStringLiteral("g_gametype 3"));
        go(*alpha, QStringLiteral("alpha-pw"));
        ticks(8);
        QVERIFY(alpha->count("g_gametype 3") == 1);
        QTest::mouseClick(w->controls().Command2, Qt::LeftButton);
        enter(w->controls().Text1, QStringLiteral("g_gametype 4"));
        const int polls = alpha->count("status");
        ticks(22);
        QCOMPARE(alpha->count("g_gametype 4"), 0);
        QVERIFY(alpha->count("status") >= polls + 2);
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop();
        ticks(3);
        QCOMPARE(alpha->count("g_gametype 4"), 1);
    }

    // The watched server in the window is polled once every ten seconds, by one link.
    void watchedServerInTheWindowIsPolledOnce()
    {
        open(true);
        ticks(3);
        const quint16 port = w->serverWatch().watcher(QStringLiteral("alpha"))->localPort();
        go(*alpha, QStringLiteral("alpha-pw"));
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        QCOMPARE(w->link().localPort(), port);
        const int polls = alpha->count("status");
        ticks(60);
        // Six polls in a minute, and one that may have been queued when the count began; two links
        // would make it twelve.
        QVERIFY2(alpha->count("status") - polls <= 7, QByteArray::number(alpha->count("status") - polls).constData());
        QCOMPARE(alpha->count("sv_maxclients"), 1);
    }

    // One game server saved under three names and typed a fourth way in the window: one session polls
    // it, so a kick or a line sent to all runs there once and the rate limit is never hit; a fifth
    // name for it is refused.
    void oneServerUnderSeveralSpellingsIsPolledOnce()
    {
        const QByteArray port = QByteArray::number(alpha->sim.port());
        for (const char* name : {"alpha-new", "alpha-dns"})
            platform.store.entries.insert(entry(SavedServers::credentialKey(QLatin1String(name))),
                                          SavedServers::entryText(name == QByteArray("alpha-new")
                                                                      ? alpha->address()
                                                                      : QStringLiteral("localhost:") + port,
                                                                  QStringLiteral("alpha-pw")));
        open(true, "alpha-new\t127.0.0.1:" + port + "\twatch\r\nalpha-dns\tlocalhost:" + port + "\twatch\r\n");
        ticks(3);
        QLineEdit* box = w->controls().Server;
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("127.1:") + QString::fromLatin1(port));
        QTest::keyClicks(w->controls().Rconpassword, QStringLiteral("alpha-pw"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop();
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        const int polls = alpha->count("status");
        ticks(60);
        QVERIFY2(alpha->count("status") - polls <= 7, QByteArray::number(alpha->count("status") - polls).constData());
        QCOMPARE(alpha->count("sv_maxclients"), 1);
        QCOMPARE(w->serverWatch().watchers().size(), 1);
        QCOMPARE(w->serverWatch().duplicateOf(QStringLiteral("alpha-new")), QStringLiteral("alpha"));
        QCOMPARE(w->serverWatch().duplicateOf(QStringLiteral("alpha-dns")), QStringLiteral("alpha"));

        QMenu* menu = test::openServersMenu(*w);
        QVERIFY(menu);
        QVERIFY(test::clickItem(menu, QStringLiteral("Remember")));
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
        QTRY_VERIFY(name && name->isVisible());
        QTest::keyClicks(name, QStringLiteral("alpha-again"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("RememberServerHint"))->text(),
                 QStringLiteral("This server is saved already, as alpha."));
        QVERIFY(!w->savedServers().find(QStringLiteral("alpha-again")));
    }

    // The window's own server typed as a name is found to be a watched one once looked up: the window
    // then shows that session, with what it had queued.
    void windowJoinsTheWatchedSessionOfItsServer()
    {
        open(true);
        ticks(3);
        go(*alpha, QStringLiteral("alpha-pw"));
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        QTest::mouseClick(w->controls().Command2, Qt::LeftButton);
        // Another server first, so that Go on the name opens a session of its own.
        go(*beta, QStringLiteral("beta-pw"));
        enter(w->controls().Text1, QStringLiteral("g_gametype 2"));
        go(QStringLiteral("localhost:%1").arg(alpha->sim.port()), QStringLiteral("alpha-pw"));
        enter(w->controls().Text1, QStringLiteral("g_gametype 3"));
        QTRY_COMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        ticks(8);
        QCOMPARE(alpha->count("g_gametype 3"), 1);
        QCOMPARE(alpha->count("sv_maxclients"), 1);
        QCOMPARE(beta->count("g_gametype 3"), 0);
    }

    // The window's Go on the watched server spelled another way, typed or as a second saved name of
    // it, takes the watched session: one link, one poll every ten seconds, one set of kicks.
    void anotherSpellingIsTheSameSession_data()
    {
        QTest::addColumn<QString>("host"); // how the window's Go spells 127.0.0.1
        QTest::addColumn<bool>("saved"); // as a second saved name, watched, that Go comes from
        QTest::newRow("typed 127.1") << "127.1" << false;
        QTest::newRow("typed localhost") << "localhost" << false;
        QTest::newRow("second saved name localhost") << "localhost" << true;
    }
    void anotherSpellingIsTheSameSession()
    {
        QFETCH(QString, host);
        QFETCH(bool, saved);
        const QString spelt = QStringLiteral("%1:%2").arg(host).arg(alpha->sim.port());
        QFile file(dir->filePath(QStringLiteral("SavedServers.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("alpha\t" + alpha->address() + "\twatch\r\n").toLatin1());
        if (saved) {
            file.write(("alias\t" + spelt + "\twatch\r\n").toLatin1());
            platform.store.entries.insert(entry(SavedServers::credentialKey(QStringLiteral("alias"))),
                                          SavedServers::entryText(spelt, QStringLiteral("alpha-pw")));
        }
        file.close();
        w = std::make_unique<Form1>(platform, dir->path());
        w->serverWatch().setAutoTick(false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        ticks(3);
        if (saved)
            QTRY_COMPARE(w->serverWatch().duplicateOf(QStringLiteral("alias")), QStringLiteral("alpha"));
        if (saved) {
            QTreeWidget* list = w->controls().ServerList;
            QTest::mouseClick(w->controls().Command3, Qt::LeftButton); // the servers panel
            QTreeWidgetItem* row = list->topLevelItem(1);
            QCOMPARE(row->data(0, Qt::UserRole).toString(), QStringLiteral("alias"));
            const QPoint at = list->visualItemRect(row).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            w->timer1().stop();
            QCOMPARE(w->controls().Server->text(), spelt);
        } else {
            go(spelt, QStringLiteral("alpha-pw"));
        }
        ticks(2);
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        const int polls = alpha->count("status");
        ticks(60);
        QVERIFY2(alpha->count("status") - polls <= 7, QByteArray::number(alpha->count("status") - polls).constData());
        QCOMPARE(alpha->count("sv_maxclients"), 1);
    }

    // A saved server chosen while its password is still on its way, then another address typed in
    // the box and Go: the saved server's password, once it comes, goes to no other address.
    void savedPasswordGoesToItsOwnAddressOnly()
    {
        platform.store.holdAnswers = true;
        open(false);
        test::UdpPeer other;
        QTRY_VERIFY(platform.store.heldReads() > 0);
        test::chooseServer(*w, QStringLiteral("alpha"));
        QCOMPARE(w->controls().Rconpassword->text(), QString());
        QLineEdit* box = w->controls().Server;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("127.0.0.1:%1").arg(other.port()));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        platform.store.answerHeld();
        QTRY_VERIFY(w->timer1().isActive()); // Go went, to the address in the box
        w->timer1().stop();
        ticks(2);
        QVERIFY(other.waitForDatagrams(1));
        for (const QByteArray& datagram : std::as_const(other.received))
            QVERIFY2(!datagram.contains("alpha-pw"), datagram.constData());
    }

    // The player menu opened on alpha's list, and Go on beta, pressed while its password was on its
    // way, takes the window there before Kick is chosen: the player chosen was alpha's, and beta's
    // list shows the same slot, name and address (the simulated servers' rosters are alike).
    void menuKickIsForTheServerItWasChosenOn()
    {
        QFile file(dir->filePath(QStringLiteral("SavedServers.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("beta\t" + beta->address() + "\r\n").toLatin1());
        file.close();
        platform.store.entries.insert(entry(SavedServers::credentialKey(QStringLiteral("beta"))),
                                      SavedServers::entryText(beta->address(), QStringLiteral("beta-pw")));
        platform.store.holdAnswers = true;
        w = std::make_unique<Form1>(platform, dir->path());
        w->serverWatch().setAutoTick(false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        go(*alpha, QStringLiteral("alpha-pw"));
        ticks(6);
        test::chooseServer(*w, QStringLiteral("beta"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton); // waits for beta's password

        QTreeWidget* list = w->controls().ListView1;
        auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        platform.store.answerHeld();
        QTRY_COMPARE(w->session().address(), beta->address());
        w->timer1().stop();
        ticks(6);
        QVERIFY(list->topLevelItem(1));
        QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("Bob"));
        auto* kick = w->findChild<QAction*>(QStringLiteral("mnuKick"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(kick).center());
        QTRY_VERIFY(!menu->isVisible());
        ticks(4);
        QVERIFY2(!beta->ranKick(), beta->ran.join(", ").constData());
        QVERIFY(!alpha->ranKick());
    }

    // A map change on alpha whose reply is lost is checked against alpha's tables alone, and goes to
    // no other server, while the window has moved on to beta.
    void mapIsJudgedByItsOwnServer()
    {
        open(true);
        go(*alpha, QStringLiteral("alpha-pw"));
        ticks(6);
        alpha->sim.setFaults({false, -1, {"map"}, {}});
        enter(w->controls().Text1, QStringLiteral("map obj/obj_team2"));
        ticks(1);
        go(*beta, QStringLiteral("beta-pw"));
        ticks(70);
        QCOMPARE(alpha->count("map obj/obj_team2"), 1);
        QVERIFY(!ranAny(*beta, "map "));
    }

    // Every whole status table of every session is recorded, the watched server's and the window's,
    // each under its server's name: the saved name, else host:port. A zombie is not.
    void everySessionsTablesAreRecorded()
    {
        const QByteArray hostile = "^1x'); DELETE FROM players; --%_";
        beta->sim.game().roster()
            = {test::simPlayer(0, hostile, "10.2.0.9", 30), test::simPlayer(3, "Gone", "10.2.0.4", 0)};
        beta->sim.game().roster().last().state = sim::SimPlayer::Zombie;
        open(true);
        PlayerRecords* records = w->playerRecords();
        QVERIFY2(records->isWritable(), qPrintable(records->problem()));
        go(*beta, QStringLiteral("beta-pw"));
        ticks(25);

        const QList<PlayerRecord> alice = records->search(QStringLiteral("ALICE"));
        QCOMPARE(alice.size(), 1);
        QCOMPARE(alice.first().server, QStringLiteral("alpha"));
        QCOMPARE(alice.first().ip, QStringLiteral("10.1.0.2"));
        QVERIFY2(alice.first().tables >= 2, QByteArray::number(alice.first().tables).constData());
        QCOMPARE(records->search(QStringLiteral("10.1.0.*")).size(), 2);

        const QList<PlayerRecord> found = records->search(QStringLiteral("x'); delete"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, QString::fromLatin1(hostile));
        QCOMPARE(found.first().server, beta->address());
        QVERIFY(records->search(QStringLiteral("10.2.0.4")).isEmpty());
        QVERIFY(records->search(QStringLiteral("gone")).isEmpty());
    }
};

QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
