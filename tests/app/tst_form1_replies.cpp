// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CostGrowth.h"
#include "Form1.h"
#include "MessageRecorder.h"
#include "UdpPeer.h"
#include "link/RconLink.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace keldrin;
using keldrin::test::UdpPeer;

namespace {
const QByteArray kStatus = "map: obj/obj_team2\n"
                           "num score ping name            lastmsg address               qport rate  \n"
                           "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
                           "  0     0   45 Alice              1450 127.0.0.1:51000        4242 25000\n"
                           "  1     0 CNCT A Very Long Player Name    1450 10.0.0.7:44585         777 99999\n"
                           "  5     0   60 Eve                  10 10.0.0.9:1234          777 25000\n"
                           "\n";

struct Window
{
    UdpPeer server;
    FakePlatform platform;
    QTemporaryDir dir;
    Form1 w {platform, dir.path()};

    Window()
    {
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        w.Command1_Click();
        w.timer1().stop(); // the test ticks by hand
    }
    // One tick sends the head; the server answers it and the queue moves on.
    bool answer(const QByteArray& text)
    {
        if (!hello())
            return false;
        const quint64 handled = w.link().datagramsReceived();
        server.replyText(text);
        return QTest::qWaitFor([&] { return w.link().datagramsReceived() > handled; }, 5000);
    }
    // The server answers whoever spoke last: one tick lets the window speak.
    bool hello()
    {
        const int sent = int(server.received.size());
        w.Timer1_Timer();
        return server.waitForDatagrams(sent + 1);
    }
    void startUp(int privateSlots, int slotCount, const QByteArray& maps)
    {
        QVERIFY(answer("\"sv_privateClients\" is:\"" + QByteArray::number(privateSlots) + "\" default:\"0\"\n"));
        QVERIFY(answer("\"sv_maxclients\" is:\"" + QByteArray::number(slotCount) + "\" default:\"1\"\n"));
        QVERIFY(answer("\"sv_maplist\" is:\"" + maps + "\"\n"));
    }
};

// What happens to the player list's rows while it lives: the rows whose cells changed, and how often
// rows were taken down or put in (a rebuild of the list).
struct RowChanges
{
    explicit RowChanges(QTreeWidget* list)
    {
        QAbstractItemModel* model = list->model();
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int row = from.row(); row <= to.row(); ++row)
                                 rows.insert(row);
                         });
        for (const auto rebuilt : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
            QObject::connect(model, rebuilt, &context, [this] { ++rebuilds; });
        QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { ++rebuilds; });
    }
    QObject context;
    QSet<int> rows;
    int rebuilds = 0;
};

bool isGreen(const QTreeWidgetItem* item)
{
    for (int c = 0; c < 4; ++c) {
        if (item->background(c).color() != QColor(0, 255, 0))
            return false;
    }
    return true;
}
} // namespace

class TestForm1Replies : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    void init() { messages.clear(); }

    void startUpQueriesFillTheListsAndStatusFillsThePlayers()
    {
        Window t;
        t.startUp(2, 8, "obj/obj_team1 obj/obj_team2 obj/obj_team3");
        QTreeWidget* list = t.w.controls().ListView1;
        QCOMPARE(list->topLevelItemCount(), 8);
        QCOMPARE(t.w.controls().MapList->count(), 3);

        t.w.controls().Bans->addItem(QStringLiteral("10.0.0.7"));
        QVERIFY(t.answer(kStatus));
        QCOMPARE(list->topLevelItemCount(), 8);
        for (int slot = 0; slot < 8; ++slot) {
            QCOMPARE(list->topLevelItem(slot)->text(0), QString::number(slot));
            QCOMPARE(isGreen(list->topLevelItem(slot)), slot < 2);
        }
        const auto cells = [list](int slot) {
            const QTreeWidgetItem* item = list->topLevelItem(slot);
            return QStringList {item->text(1), item->text(2), item->text(3)};
        };
        QCOMPARE(cells(0), (QStringList {"45", "Alice", "127.0.0.1"}));
        QCOMPARE(cells(1), (QStringList {"999", "A Very Long Player Name", "10.0.0.7"}));
        QCOMPARE(cells(2), (QStringList {"", "", ""}));
        QCOMPARE(cells(5), (QStringList {"60", "Eve", "10.0.0.9"}));
        QCOMPARE(t.w.controls().MapList->currentItem()->text(), QStringLiteral("obj/obj_team2"));
        // The banned address is announced and kicked through the queue.
        QCOMPARE(t.w.queue().entries(),
                 (QStringList {"say \"kicking :A Very Long Player Name for Banned IP !\"", "clientkick 1"}));
        // The console shows every reply, one line under the other.
        QVERIFY(t.w.controls().Main->toPlainText().contains(QLatin1String("\nmap: obj/obj_team2\n")));
        QCOMPARE(t.w.controls().Main->toPlainText(), ConsoleBuffer::displayText(t.w.replyIntake().console().text()));

        // The next status reply rebuilds the list: the administrator's selection does not survive it.
        list->setCurrentItem(list->topLevelItem(5));
        QVERIFY(t.answer("map: obj/obj_team3\nnum\n---\n\n"));
        QCOMPARE(cells(0), (QStringList {"", "", ""}));
        QCOMPARE(cells(5), (QStringList {"", "", ""}));
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(t.w.controls().MapList->currentRow(), 2);
    }

    // A status reply between the two clicks of a double click selects the running map; the map that
    // was double-clicked is still the one loaded.
    void doubleClickLoadsTheClickedMapThoughAStatusArrivesBetween()
    {
        Window t;
        t.w.show();
        t.startUp(0, 8, "obj/obj_team1 obj/obj_team2 obj/stlo");
        QListWidget* maps = t.w.controls().MapList;
        const QPoint stlo = maps->visualItemRect(maps->item(2)).center();
        QTest::mouseClick(maps->viewport(), Qt::LeftButton, {}, stlo);
        QCOMPARE(maps->currentRow(), 2);
        QVERIFY(t.answer(kStatus));
        QCOMPARE(maps->currentRow(), 1);
        QTest::mouseDClick(maps->viewport(), Qt::LeftButton, {}, stlo);
        QCOMPARE(t.w.queue().entries().last(), QStringLiteral("map obj/stlo"));
        QVERIFY(!t.w.queue().entries().contains(QStringLiteral("map obj/obj_team2")));
    }

    void mapListReplyRefillsTheListEvenWithTheSameMaps()
    {
        Window t;
        t.startUp(0, 8, "obj/obj_team1 obj/obj_team2 obj/stlo");
        QVERIFY(t.answer(kStatus));
        QListWidget* maps = t.w.controls().MapList;
        QCOMPARE(maps->selectedItems().size(), 1);
        // The administrator asks for the map list by hand; the server has the same maps.
        QTest::keyClicks(t.w.controls().Text1, QStringLiteral("sv_maplist"));
        QTest::keyClick(t.w.controls().Text1, Qt::Key_Return);
        QVERIFY(t.answer("\"sv_maplist\" is:\"obj/obj_team1 obj/obj_team2 obj/stlo\"\n"));
        QCOMPARE(maps->count(), 3);
        QVERIFY(maps->selectedItems().isEmpty());
        QCOMPARE(maps->currentRow(), -1);
        QTest::keyClick(t.w.controls().Text1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(t.w.controls().Text1, QStringLiteral("status"));
        QTest::keyClick(t.w.controls().Text1, Qt::Key_Return);
        QVERIFY(t.answer(kStatus));
        QCOMPARE(maps->currentRow(), 1);
    }

    // The limit counts the whole box, what the user typed or pasted into it too.
    void consoleLimitCountsWhatTheUserTyped_data()
    {
        QTest::addColumn<int>("pasted");
        QTest::addColumn<int>("replyLength");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("pasted text and a reply pass the limit together") << 9000 << 1500 << true;
        QTest::newRow("pasted text alone passes the limit") << 10001 << 0 << true;
        QTest::newRow("both under the limit stay") << 9000 << 900 << false;
    }
    void consoleLimitCountsWhatTheUserTyped()
    {
        QFETCH(int, pasted);
        QFETCH(int, replyLength);
        QFETCH(bool, emptied);
        Window t;
        t.w.show();
        QPlainTextEdit* console = t.w.controls().Main;
        QGuiApplication::clipboard()->setText(QString(pasted, u'x'));
        QTest::mouseClick(console->viewport(), Qt::LeftButton);
        QTest::keyClick(console, Qt::Key_V, Qt::ControlModifier);
        if (replyLength > 0) {
            QVERIFY(t.hello());
            t.server.replyText(QByteArray(replyLength, 'b'));
            QTRY_COMPARE(t.w.link().datagramsReceived(), quint64(1));
        }
        QCOMPARE(console->toPlainText().isEmpty(), emptied);
        if (!emptied)
            QVERIFY(console->toPlainText().startsWith(QString(pasted, u'x')));
    }

    void caretStandsBeforeTheReplysClosingLineBreak()
    {
        Window t;
        t.w.show();
        QPlainTextEdit* console = t.w.controls().Main;
        QTest::mouseClick(console->viewport(), Qt::LeftButton);
        QTest::keyClicks(console, QStringLiteral("my note"));
        QVERIFY(t.answer("first line\nsecond line"));
        QCOMPARE(console->toPlainText(), QStringLiteral("my note\xFF\xFF\xFF\xFF\x01print\nfirst line\nsecond line\n"));
        // The text ends with the reply's CR LF, one line break in the box: the caret stands before it.
        QCOMPARE(console->textCursor().position(), console->document()->characterCount() - 2);
        QCOMPARE(console->textCursor().block().text(), QStringLiteral("second line"));
    }

    void typedCommandsAreQueued()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        QTest::keyClicks(w.controls().Text1, QStringLiteral("g_gametype 2"));
        QTest::keyClick(w.controls().Text1, Qt::Key_Return);
        QTest::keyClick(w.controls().Text1, Qt::Key_Enter);
        QCOMPARE(w.controls().Text1->text(), QStringLiteral("g_gametype 2"));
        QTest::keyClicks(w.controls().ConsoleSay, QStringLiteral("hello all"));
        QTest::keyClick(w.controls().ConsoleSay, Qt::Key_Return);
        QTest::keyClick(w.controls().ConsoleSay, Qt::Key_Return);
        w.controls().Text1->clear();
        QTest::keyClick(w.controls().Text1, Qt::Key_Return);
        QCOMPARE(w.queue().entries(),
                 (QStringList {"g_gametype 2", "g_gametype 2", "say \"hello all\"", "say \"hello all\"", ""}));
        QCOMPARE(w.controls().ConsoleSay->text(), QStringLiteral("hello all"));
    }

    void userInformationReachesOneBox()
    {
        Window t;
        const QByteArray dump = "userinfo\n--------\nname                 : Alice\nrate                 : 25000\n";
        QVERIFY(t.hello());
        t.server.replyText(dump);
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first(), QString::fromLatin1(UdpPeer::header() + dump));
        QVERIFY(t.w.isVisible() == false); // never shown, never closed by the dump
    }

    void consoleIsEmptiedPastItsLimit()
    {
        Window t;
        QVERIFY(t.hello());
        t.server.replyText(QByteArray(9000, 'a'));
        QTRY_VERIFY(t.w.controls().Main->toPlainText().size() > 9000);
        t.server.replyText(QByteArray(1000, 'b'));
        QTRY_VERIFY(t.w.replyIntake().console().text().isEmpty());
        QCOMPARE(t.w.controls().Main->toPlainText(), QString());
        t.server.replyText("after");
        QTRY_COMPARE(t.w.controls().Main->toPlainText(), QStringLiteral("\xFF\xFF\xFF\xFF\x01print\nafter\n"));
    }

    void pingLimitFollowsTheScrollBar()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.controls().VScroll4->setValue(250);
        QCOMPARE(w.controls().MinPing->text(), QStringLiteral("250"));
        w.controls().VScroll4->setValue(20);
        QCOMPARE(w.controls().MinPing->text(), QStringLiteral("20"));
    }

    void publicMethods()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        QVERIFY(!w.InitList(0));
        QCOMPARE(w.controls().ListView1->topLevelItemCount(), 0);
        QVERIFY(w.InitList(3));
        QVERIFY(w.Add2List(2, QStringLiteral("50"), QStringLiteral("Ann"), QStringLiteral("1.2.3.4")));
        QVERIFY(!w.Add2List(3, QStringLiteral("50"), QStringLiteral("Ann"), QStringLiteral("1.2.3.4")));
        QCOMPARE(w.controls().ListView1->topLevelItem(2)->text(2), QStringLiteral("Ann"));
        QCOMPARE(w.fCount(QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n")), 2);
        w.state().pingHistory = QStringLiteral("\\\\\\ID0|002");
        QCOMPARE(w.PingCheck(0), QStringLiteral("002"));
    }

    // A flood of full 64-slot tables through the window costs what its replies cost: fourfold the
    // replies cost about fourfold, so no reply costs more for those before it (a console or a list
    // that grows, say), and none takes the player list down and builds it again. Measured in this
    // thread's processor time; what one reply takes is for the benchmarks (bench/app).
    void aFloodOfFullTablesCostsWhatItsRepliesCost()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        w.Winsock1_DataArrival(UdpPeer::header() + "\"sv_privateClients\" is:\"4\"\n");
        w.Winsock1_DataArrival(UdpPeer::header() + "\"sv_maxclients\" is:\"64\"\n");
        QCoreApplication::processEvents();
        // Two tables whose pings differ, so that every row changes from one reply to the next.
        QByteArray tables[2];
        for (int variant = 0; variant < 2; ++variant) {
            tables[variant] = UdpPeer::header() + kStatus.left(kStatus.indexOf("  0 "));
            for (int s = 0; s < 64; ++s)
                tables[variant] += QString::asprintf("%3d %5d %4d %-15s %7u %-21s %5u %5u\n", s, 0, 40 + s + variant,
                                                     qPrintable(QStringLiteral("Player %1").arg(s)), 50u,
                                                     qPrintable(QStringLiteral("10.0.0.%1:12203").arg(s)), 777u, 25000u)
                                       .toLatin1();
            tables[variant] += "\n";
        }
        RowChanges changes(w.controls().ListView1);
        const test::Growth growth = test::fourfoldGrowth(
            [&](int replies) {
                for (int i = 0; i < replies; ++i)
                    w.Winsock1_DataArrival(tables[i & 1]);
                QCoreApplication::processEvents();
            },
            25);
        qInfo("64-slot status replies through the window: %s", qPrintable(growth.describe(25)));
        QVERIFY2(growth.ratio() <= test::kLinearAtMost, qPrintable(growth.describe(25)));
        QCOMPARE(changes.rebuilds, 0);
        QCOMPARE(changes.rows.size(), 64);
        QCOMPARE(w.controls().ListView1->topLevelItem(63)->text(2), QStringLiteral("Player 63"));
        QVERIFY(w.controls().Main->document()->characterCount() <= ConsoleBuffer::kLimit + 1);
    }

    // A server claiming 32,767 slots: the list of that many lines is built at a cost that grows
    // linearly with the slot count, and a status reply then changes only the lines it names, at a
    // cost that does not grow with the slot count (touching the 32,767 others froze the window once).
    void theLargestSlotCountDoesNotFreezeTheWindow()
    {
        Window t;
        t.w.show();
        QVERIFY(t.hello());
        t.server.replyText("\"sv_maxclients\" is:\"32767\"\n");
        QTRY_COMPARE(t.w.controls().ListView1->topLevelItemCount(), 32767);
        QTreeWidgetItem* const first = t.w.controls().ListView1->topLevelItem(0);
        {
            RowChanges changes(t.w.controls().ListView1);
            t.server.replyText(kStatus);
            QTRY_COMPARE(t.w.controls().ListView1->topLevelItem(5)->text(2), QStringLiteral("Eve"));
            QCOMPARE(changes.rebuilds, 0);
            QCOMPARE(changes.rows, (QSet<int> {0, 1, 5}));
        }
        QCOMPARE(t.w.controls().ListView1->topLevelItem(0), first);

        const auto reply = [&t](const QByteArray& text) {
            t.w.Winsock1_DataArrival(UdpPeer::header() + text);
            QCoreApplication::processEvents();
        };
        const auto slotCount
            = [&](int count) { reply("\"sv_maxclients\" is:\"" + QByteArray::number(count) + "\"\n"); };
        // Each build starts from a list of one line, as the first one did from none.
        const test::Growth build = test::fourfoldGrowth(slotCount, 8191, 3, [&](int) { slotCount(1); });
        qInfo("player list of 8191 and 32764 lines: %s", qPrintable(build.describe(8191)));
        QVERIFY2(build.ratio() <= test::kLinearAtMost, qPrintable(build.describe(8191)));

        // The same three players again with other pings, on a list of either length that has shown
        // them once already.
        QByteArray again = kStatus;
        again.replace("   45 Alice", "   46 Alice").replace("   60 Eve", "   61 Eve");
        const auto shownOnce = [&](int count) {
            slotCount(count);
            reply(kStatus);
        };
        const test::Growth status = test::fourfoldGrowth([&](int) { reply(again); }, 8191, 5, shownOnce);
        qInfo("a status reply on 8191 and 32764 lines: %s", qPrintable(status.describe(8191)));
        QVERIFY2(status.ratio() <= test::kConstantAtMost, qPrintable(status.describe(8191)));
        QCOMPARE(t.w.controls().ListView1->topLevelItemCount(), 32764);
        QCOMPARE(t.w.controls().ListView1->topLevelItem(5)->text(1), QStringLiteral("61"));
    }
};

QTEST_MAIN(TestForm1Replies)
#include "tst_form1_replies.moc"
