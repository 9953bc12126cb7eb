// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "MessageBox.h"
#include "UdpPeer.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace keldrin;
using keldrin::test::UdpPeer;

namespace {
// Status rows: Alice in slot 1 and Bob in slot 3; at a later poll Bob with another ping, or Carl in
// Bob's slot.
const QByteArray kAlice = "  1     0   40 Alice                50 10.0.0.1:27960          10 25000\n";
const QByteArray kBob = "  3     0   40 Bob                  50 10.0.0.3:27960          11 25000\n";
// Differs from kBob in the ping alone, 75 for 40, so a match on name, address and slot still
// holds.
const QByteArray kBobLater = "  3     0   75 Bob                  50 10.0.0.3:27960          11 25000\n";
const QByteArray kCarl = "  3     0   40 Carl                 50 10.0.0.9:27960          12 25000\n";

// Puts the map line and the table head before rows. Each row brings its own line end, so the last
// "\n" adds an empty line that closes the table; with no rows the table is just its head.
QByteArray statusReply(const QByteArray& rows)
{
    return "map: obj/obj_team1\n"
           "num score ping name            lastmsg address               qport rate  \n"
           "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
        + rows + "\n";
}
} // namespace

// Covers the pop-up menus, the double click and the ban list. Some tests fill the lists directly
// and look at the queue; those about the status poll let a UdpPeer answer through serve(), with
// Timer1 stopped so that requests go out only when the test ticks.
class TestForm1Actions : public QObject
{
    Q_OBJECT

    FakePlatform platform;
    // One folder serves every test of the run, while the window is new each time; init() therefore
    // empties the lists and the queue itself.
    QTemporaryDir dir;
    std::unique_ptr<Form1> w;

    QTreeWidget* players() { return w->controls().ListView1; }
    QListWidget* bans() { return w->controls().Bans; }

    QTreeWidgetItem* addPlayer(const QString& id, const QString& nick, const QString& ip)
    {
        // The columns are slot, ping, name and address. Passing players() as the parent appends
        // the row, so no separate insert is needed.
        auto* row = new QTreeWidgetItem(players(), {id, QStringLiteral("50"), nick, ip});
        return row;
    }
    static QStringList items(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // The name has to be that of an existing action: findChild() gives null otherwise, and the
    // callers use the result unchecked.
    QAction* action(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }

    /// Ticks until the queue is empty, the server answering each request: the start-up queries for
    /// eight slots, status with table, anything else with an empty reply. False if one went unanswered.
    bool serve(UdpPeer& server, const QByteArray& table)
    {
        // The limit of 20 ticks keeps a queue that is refilled all the time from looping for ever;
        // the return value then tells that it was not emptied.
        for (int tick = 0; tick < 20 && !w->queue().isEmpty(); ++tick) {
            const qsizetype sent = server.received.size();
            w->Timer1_Timer();
            // The peer counts all datagrams since it was made, so the wait is for one more than
            // before this tick.
            if (!server.waitForDatagrams(int(sent) + 1))
                return false;
            const QString command = server.commands(sent).constFirst();
            // Taken before the reply goes out. Read afterwards, the counter might already include
            // the reply, and the wait below would run into its timeout.
            const quint64 handled = w->link().datagramsReceived();
            if (command == QLatin1String("status"))
                server.replyText(table);
            else if (command == QLatin1String("sv_maxclients"))
                server.replyText("\"sv_maxclients\" is:\"8\"\n");
            else
                server.replyText({});
            // The next tick must not come before the window has handled this reply, as the reply
            // can change both the queue and the lists.
            if (!QTest::qWaitFor([&] { return w->link().datagramsReceived() > handled; }))
                return false;
        }
        return w->queue().isEmpty();
    }
    QPoint centreOf(QTreeWidgetItem* row) { return players()->visualItemRect(row).center(); }

private Q_SLOTS:
    void init()
    {
        // QFAIL returns from the lambda only: the test is marked as failed but runs on to its next
        // check.
        MessageBox::setTestSink([](const QString& m) { QFAIL(qPrintable("unexpected message: " + m)); });
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
        players()->clear();
        bans()->clear();
        // Takes off whatever a new window has queued, marking each head as sent before its
        // removal, so that the tests can compare the whole queue with what they caused.
        while (!w->queue().isEmpty()) {
            w->queue().markHeadSent();
            w->queue().RemoveFirst();
        }
    }
    void cleanup()
    {
        // The window goes first, while the sink is still in place, so a message shown during its
        // destruction fails the test as well.
        w.reset();
        MessageBox::setTestSink({});
    }

    void namesLoseCommandCharacters_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("plain") << "Player"
                               << "Player";
        QTest::newRow("double quote") << "Bad\"Guy"
                                      << "BadGuy";
        // Only the semicolon is dropped and the space stays: the text can no longer end one
        // command and begin another.
        QTest::newRow("semicolon") << "x;rcon_password y"
                                   << "xrcon_password y";
        // All three line-end characters go, wherever they stand, and the text on both sides closes
        // up to "aquit".
        QTest::newRow("CR and LF") << "a\r\nquit\r"
                                   << "aquit";
        // An empty name is no reason to do nothing here: the test expects dumpuser "" and a kick
        // of slot 7 all the same.
        QTest::newRow("empty slot") << ""
                                    << "";
    }
    void namesLoseCommandCharacters()
    {
        QFETCH(QString, nick);
        QFETCH(QString, stripped);
        // A row ahead of the one under test: an action that took the first row would name "other"
        // and slot 0.
        addPlayer(QStringLiteral("0"), QStringLiteral("other"), QStringLiteral("9.9.9.9"));
        QTreeWidgetItem* row = addPlayer(QStringLiteral("7"), nick, QStringLiteral("1.2.3.4"));
        // Two equal entries added directly both stay. They show further down which way of queuing
        // removes repeats and which does not.
        w->queue().appendDirect(QStringLiteral("status"));
        w->queue().appendDirect(QStringLiteral("status"));

        // A double click on the row selects it (first press) and asks for its user information,
        // appended directly.
        QTest::mouseClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseDClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QCOMPARE(players()->selectedItems(), QList<QTreeWidgetItem*> {row});
        QCOMPARE(w->queue().entries(),
                 (QStringList {"status", "status", QStringLiteral("dumpuser \"%1\"").arg(stripped)}));

        // Kick goes through AddToQueue, which prunes the repeated status first.
        action("mnuKick")->trigger();
        // One "status" is left of the two. The kick itself goes by slot number, so the name
        // appears only in the announcement and needs its quotes intact there.
        QCOMPARE(w->queue().entries(),
                 (QStringList {"status", QStringLiteral("dumpuser \"%1\"").arg(stripped),
                               QStringLiteral("say \"Kicking : %1\"").arg(stripped), "clientkick 7"}));
    }

    // The menu's items, and the double click for user information, act on the player the click on the
    // list chose. The ten-second status poll rebuilds the list, dropping the selection, while the menu
    // is open or between the two clicks: the action still goes to that player if the list shows them
    // in the same slot; if not, nothing is done, and the word beside the list says why.
    void actionsGoToThePlayerTheClickChose_data()
    {
        QTest::addColumn<QString>("action"); // a menu item, or the double click
        QTest::addColumn<QByteArray>("slot3Now"); // slot 3's row in the status reply meanwhile
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("word");
        const QString dblClick = QStringLiteral("double click");
        QTest::newRow("Kick, the same player still there")
            << "mnuKick" << kBobLater << QStringList {"sent say \"Kicking : Bob\"", "sent clientkick 3"} << QString();
        QTest::newRow("Kick, another player in the slot")
            << "mnuKick" << kCarl << QStringList() << "Bob has left: not kicked";
        // With no row for slot 3 the reply lists Alice alone, which must count as Bob having left
        // just like Carl in his place.
        QTest::newRow("Kick, the slot empty")
            << "mnuKick" << QByteArray() << QStringList() << "Bob has left: not kicked";
        QTest::newRow("Ban, the same player still there")
            << "mnuBAN" << kBobLater << QStringList {"banned 10.0.0.3"} << QString();
        QTest::newRow("Ban, another player in the slot")
            << "mnuBAN" << kCarl << QStringList() << "Bob has left: not banned";
        QTest::newRow("user information, the same player still there")
            << dblClick << kBobLater << QStringList {"sent dumpuser \"Bob\""} << QString();
        QTest::newRow("user information, another player in the slot")
            << dblClick << kCarl << QStringList() << "Bob has left: no user information asked for";
        QTest::newRow("Copy name, the same player still there")
            << "mnuCopyName" << kBobLater << QStringList {"copied Bob"} << QString();
        QTest::newRow("Copy address, another player in the slot")
            << "mnuCopyAddress" << kCarl << QStringList() << "Bob has left: nothing copied";
    }
    void actionsGoToThePlayerTheClickChose()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, slot3Now);
        QFETCH(QStringList, done);
        QFETCH(QString, word);
        UdpPeer server;
        w->controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QTest::keyClicks(w->controls().Rconpassword, QStringLiteral("secret"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        QVERIFY(w->timer1().isActive());
        w->timer1().stop(); // the test ticks by hand
        // Connects for good: the start-up queries and the first status are answered here, so the
        // list is filled and the queue empty before the click.
        QVERIFY(serve(server, statusReply(kAlice + kBob)));
        // The list has a row for every slot up to Bob's, empty ones included, so index 3 is slot 3
        // although only two players are on.
        QTreeWidgetItem* bob = players()->topLevelItem(3);
        QVERIFY(bob);
        QCOMPARE(bob->text(2), QStringLiteral("Bob"));
        // A point is kept, not the item: the poll rebuilds the list, and bob must not be used
        // after that.
        const QPoint row = centreOf(bob);
        // The clipboard outlives the window, so what an earlier data row copied would otherwise
        // turn up in this one's result.
        QGuiApplication::clipboard()->clear();

        auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        const bool fromMenu = action != QLatin1String("double click");
        // The right click opens the menu; for the double click this is the first of the two
        // clicks, and the poll is put in between.
        QTest::mouseClick(players()->viewport(), fromMenu ? Qt::RightButton : Qt::LeftButton, {}, row);
        if (fromMenu)
            QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The poll comes due and its reply is handled while the menu is open or before the second click.
        for (int tick = 0; tick < 11 && w->queue().isEmpty(); ++tick)
            w->Timer1_Timer();
        const qsizetype before = server.received.size();
        QVERIFY(serve(server, statusReply(kAlice + slot3Now)));
        // Status was the only request sent, so the click on the list has not acted by itself yet.
        QCOMPARE(server.commands(before), QStringList {"status"});
        // The state this test is about: an action that read the selection now would find no player
        // at all.
        QVERIFY(players()->selectedItems().isEmpty());
        if (fromMenu) {
            QVERIFY(menu->isVisible());
            // The local string action hides the method of that name, hence this->.
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(this->action(qPrintable(action))).center());
            QTRY_VERIFY(!menu->isVisible());
        } else {
            QTest::mouseDClick(players()->viewport(), Qt::LeftButton, {}, row);
        }

        QCOMPARE(w->controls().PlayerActionHint->text(), word);
        const qsizetype acted = server.received.size();
        // Sends whatever the action queued. When it queued nothing, serve() returns true at once
        // without a tick, and commands(acted) is empty.
        QVERIFY(serve(server, statusReply(kAlice + slot3Now)));
        QStringList got;
        for (const QString& command : server.commands(acted))
            got << QStringLiteral("sent ") + command;
        for (const QString& ban : items(bans()))
            got << QStringLiteral("banned ") + ban;
        if (const QString copied = QGuiApplication::clipboard()->text(); !copied.isEmpty())
            got << QStringLiteral("copied ") + copied;
        // Everything that happened is compared in one list, so a side effect fails too: a kick
        // that also banned would add a "banned" entry.
        QCOMPARE(got, done);
    }

    // Kick chosen twice for the same player queues one kick: the second would go out after the first
    // emptied the slot, to whoever takes it next.
    void kickTwiceQueuesOneKick()
    {
        UdpPeer server;
        w->controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QTest::keyClicks(w->controls().Rconpassword, QStringLiteral("secret"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop(); // the test ticks by hand
        QVERIFY(serve(server, statusReply(kAlice + kBob)));
        auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        // Nothing is served between the two rounds, so the first kick is still in the queue when
        // the second is chosen. The row is looked up afresh each time.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(players()->viewport(), Qt::RightButton, {}, centreOf(players()->topLevelItem(3)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action("mnuKick")).center());
            QTRY_VERIFY(!menu->isVisible());
        }
        QCOMPARE(w->queue().entries(), (QStringList {"say \"Kicking : Bob\"", "clientkick 3"}));
        QCOMPARE(w->controls().PlayerActionHint->text(), QStringLiteral("Bob: a kick is waiting already"));
    }

    // A ban from the menu adds an entry each time, for a repeated address and even for an empty
    // slot; Unban takes away the chosen entry, not every equal one.
    void banTwiceUnbanOnce()
    {
        QTreeWidgetItem* row = addPlayer(QStringLiteral("3"), QStringLiteral("p"), QStringLiteral("5.6.7.8"));
        QTreeWidgetItem* empty = addPlayer(QStringLiteral("4"), QString(), QString());
        players()->setCurrentItem(row);
        action("mnuBAN")->trigger();
        action("mnuBAN")->trigger();
        players()->setCurrentItem(empty);
        action("mnuBAN")->trigger();
        QCOMPARE(bans()->count(), 3);
        QCOMPARE(bans()->item(1)->text(), QStringLiteral("5.6.7.8"));
        QCOMPARE(bans()->item(2)->text(), QString());
        QVERIFY(w->queue().isEmpty()); // a ban sends nothing itself

        // Row 1 is the second of the equal entries; the first must still be there afterwards, with
        // the empty one moved up to row 1.
        bans()->setCurrentRow(1);
        action("mnuUnban")->trigger();
        QCOMPARE(bans()->count(), 2);
        QCOMPARE(bans()->item(0)->text(), QStringLiteral("5.6.7.8"));
        QCOMPARE(bans()->item(1)->text(), QString());
    }

    // Both lists hold an entry, so an action that fell back on the first row when nothing is
    // selected would be noticed.
    void nothingWithoutASelection()
    {
        addPlayer(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("1.1.1.1"));
        bans()->addItem(QStringLiteral("2.2.2.2"));
        players()->clearSelection();
        bans()->clearSelection();
        // Called directly, because a real double click would select the row it hits.
        w->ListView1_DblClick();
        action("mnuKick")->trigger();
        action("mnuBAN")->trigger();
        action("mnuUnban")->trigger();
        QVERIFY(w->queue().isEmpty());
        // This one count covers both actions: a ban would make it 2, an unban 0.
        QCOMPARE(bans()->count(), 1);
    }

    // The ban list acts like the other lists with a pop-up: the right button only opens the menu,
    // and after a removal nothing is selected for a second one to take.
    void unbanActsOnTheEntryChosenWithTheLeftButton()
    {
        bans()->addItems({QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2"), QStringLiteral("3.3.3.3")});
        auto* mnuBANMENU = w->findChild<QMenu*>(QStringLiteral("mnuBANMENU"));
        // Works out the place at each call, since the rows move up after a removal.
        const auto entry = [this](int row) { return bans()->visualItemRect(bans()->item(row)).center(); };
        const auto unbanAt = [&](int row) {
            QTest::mouseClick(bans()->viewport(), Qt::RightButton, {}, entry(row));
            QTRY_VERIFY(mnuBANMENU->isVisible());
            QTest::mouseClick(mnuBANMENU, Qt::LeftButton, {}, mnuBANMENU->actionGeometry(action("mnuUnban")).center());
            QTRY_VERIFY(!mnuBANMENU->isVisible());
        };

        QTest::mouseClick(bans()->viewport(), Qt::LeftButton, {}, entry(0));
        // Press and release are sent apart so that the selection can be checked while the button
        // is still down.
        QTest::mousePress(bans()->viewport(), Qt::RightButton, {}, entry(2));
        QCOMPARE(bans()->selectedItems(), QList<QListWidgetItem*> {bans()->item(0)});
        QTest::mouseRelease(bans()->viewport(), Qt::RightButton, {}, entry(2));
        QTRY_VERIFY(mnuBANMENU->isVisible());
        mnuBANMENU->hide();

        unbanAt(2);
        QCOMPARE(items(bans()), (QStringList {"2.2.2.2", "3.3.3.3"}));
        QVERIFY(bans()->selectedItems().isEmpty());
        unbanAt(1);
        QCOMPARE(items(bans()), (QStringList {"2.2.2.2", "3.3.3.3"}));
    }

    void rightButtonOpensTheMenusAfterResettingColumns()
    {
        QTreeWidgetItem* row = addPlayer(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("1.1.1.1"));
        // Widths unlike the expected ones, or the checks after the click would pass without any
        // reset.
        players()->setColumnWidth(0, 200);
        players()->setColumnWidth(2, 10);
        auto* mnuMenu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        QCOMPARE(
            mnuMenu->actions(),
            (QList<QAction*> {action("mnuKick"), action("mnuBAN"), action("mnuCopyName"), action("mnuCopyAddress")}));
        QCOMPARE(action("mnuKick")->text(), QStringLiteral("Kick"));
        QCOMPARE(action("mnuBAN")->text(), QStringLiteral("Ban"));

        QTest::mouseClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QVERIFY(!mnuMenu->isVisible());
        // The divisions are between whole numbers and give 23, 33 and 166. The name column takes
        // what is left: in a list 400 wide, (6000 - 3650) / 15 = 156.
        QCOMPARE(players()->columnWidth(0), 350 / 15);
        QCOMPARE(players()->columnWidth(1), 500 / 15);
        QCOMPARE(players()->columnWidth(2), (players()->width() * 15 - 3650) / 15);
        QCOMPARE(players()->columnWidth(3), 2500 / 15);

        // Spoilt once more, to show that the right button resets the columns as the left one does.
        players()->setColumnWidth(0, 200);
        QTest::mouseClick(players()->viewport(), Qt::RightButton, {}, centreOf(row));
        QCOMPARE(players()->columnWidth(0), 350 / 15);
        QTRY_VERIFY(mnuMenu->isVisible());
        mnuMenu->hide();

        auto* mnuBANMENU = w->findChild<QMenu*>(QStringLiteral("mnuBANMENU"));
        QCOMPARE(mnuBANMENU->actions(), QList<QAction*> {action("mnuUnban")});
        QCOMPARE(action("mnuUnban")->text(), QStringLiteral("Unban"));
        // The ban list is empty here, so the click hits no entry; the menu has to open
        // nevertheless.
        QTest::mouseClick(bans()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(mnuBANMENU->isVisible());
        mnuBANMENU->hide();
    }
};

QTEST_MAIN(TestForm1Actions)
#include "tst_form1_actions.moc"
