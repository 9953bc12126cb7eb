// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Player records window over a real records file in a temporary settings folder: a search typed,
// a row clicked, the lists beside it clicked, Copy, the note and the watch mark; and, against a
// simulated game server on 127.0.0.1, a player banned after he left and kicked when he comes back,
// the note in the player list's tooltip and the word when a marked player joins.
#include "../settings/TestFiles.h"
#include "Form1.h"
#include "Form1Controls.h"
#include "MessageBox.h"
#include "PlayerRecordsWindow.h"
#include "RecordingSimServer.h"
#include "TrayIcon.h"
#include "WindowTicks.h"
#include "platform/fake/FakePlatform.h"
#include "records/PlayerRecords.h"
#include "records/RecordText.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

using namespace keldrin;

namespace {

// Fixed start of the evening. Records are seeded at offsets from it and the watch's clock is this
// time plus ms, so no expected time depends on when the test runs.
const QDateTime kEvening(QDate(2024, 5, 1), QTime(20, 0, 0));

} // namespace

// Each test gets a new settings folder and drives a real Form1 on it. Tests about the window alone
// call openForm(), put records straight into the store with recordTable() and then open the
// records window. Tests about joining and leaving call goToServer(), change the simulated server's
// roster and call tick() until the window has caught up. The records window is worked with mouse
// and key events, and results are read from its widgets, the store, the files and the server's
// list of commands run.
class TestRecordsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    FakePlatform platform;
    std::unique_ptr<Form1> w;
    std::unique_ptr<test::RecordingSimServer> server;
    QStringList messages;
    // Milliseconds since kEvening, read by the watch's clock at each call. No test sets it: it is
    // handed to the server and to tickWindowAndWatch(). init() does not put it back to 0, so a
    // test must not count on an absolute time from the clock.
    qint64 ms = 0;

    PlayerRecords& records() { return *w->playerRecords(); }
    PlayerRecordsWindow* window() const { return w->recordsWindow(); }
    template<typename T> T* part(const char* name) const
    {
        // Finds the child by its object name. Most callers use the result without a null check, so
        // the warning is what tells a renamed or missing widget from other failures.
        T* found = window() ? window()->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s in the records window", name);
        return found;
    }
    QTableView* table() const { return part<QTableView>("PlayersFound"); }
    QLineEdit* searchBox() const { return part<QLineEdit>("SearchPlayers"); }
    QString cell(int row, int column) const { return table()->model()->index(row, column).data().toString(); }
    /// The names and addresses the table shows, top down.
    QStringList shown() const
    {
        QStringList rows;
        for (int r = 0; r < table()->model()->rowCount(); ++r)
            rows << cell(r, 0) + u' ' + cell(r, 1);
        return rows;
    }
    // Gives -1 for a pair that is not shown, which clickRow() turns into a test failure. The name
    // must be written as the table shows it, colour codes included.
    int rowOf(const QString& name, const QString& ip) const { return int(shown().indexOf(name + u' ' + ip)); }
    void clickRow(int row)
    {
        // A failed QVERIFY in a helper marks the test as failed but returns from the helper only;
        // the test function goes on with its next line.
        QVERIFY(row >= 0);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the table itself.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(table()->model()->index(row, 0)).center());
    }
    void clickItem(QListWidget* list, int row)
    {
        QVERIFY(list && row < list->count());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // On its box: the style's click area may not reach the middle of a check box wider than its words.
    static void clickCheckBox(QCheckBox* box)
    {
        QStyleOptionButton option;
        // initFrom() copies the box's rectangle and state into the option; without it the style
        // would have no size to place the indicator in.
        option.initFrom(box);
        QTest::mouseClick(box, Qt::LeftButton, {},
                          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
    }
    static QStringList texts(const QListWidget* list)
    {
        // A null list gives an empty result instead of a crash.
        QStringList out;
        for (int i = 0; list && i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    void openForm()
    {
        w = std::make_unique<Form1>(platform, dir->path());
        // The watch must not tick by itself, and its time must come from ms, before anything else
        // happens: otherwise real time would mix with the test's and visits could not be told
        // apart reliably.
        w->serverWatch().setAutoTick(false);
        w->serverWatch().setClock([this] { return kEvening.addMSecs(ms); });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // This must hold even when the records file cannot be used, since
        // recordsOffSaysSoInWords() comes through here too.
        QVERIFY(w->playerRecords());
    }
    /// The Player records window through its button in the folded window.
    void openRecords()
    {
        QPushButton* button = w->findChild<QPushButton*>(QStringLiteral("PlayerRecords"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
    void search(const QString& text)
    {
        // Selecting all and deleting first makes the typed text replace the last search. The
        // results may follow with a delay, so callers wait with QTRY_COMPARE before they click a
        // row.
        searchBox()->setFocus();
        QTest::keyClick(searchBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(searchBox(), Qt::Key_Delete);
        QTest::keyClicks(searchBox(), text);
    }
    /// Records of three servers over an evening, each second record a minute later than the one before.
    void seed()
    {
        const std::tuple<const char*, const char*, const char*> rows[] = {
            {"alpha", "Evil^1Guy", "10.1.2.3"}, {"alpha", "Alice", "10.1.0.2"},  {"beta", "Bob", "10.1.0.3"},
            {"beta", "100%Pure", "10.2.0.9"},   {"beta", "EvilGuy", "10.1.2.3"}, {"gamma", "Evil^1Guy", "10.7.7.7"},
        };
        int minute = 0;
        // Each row is recorded as a table of its own, at 20:00 for the first and 20:05 for the
        // sixth, so "newest first" is this list read from the bottom up.
        for (const auto& [at, name, ip] : rows)
            records().recordTable(QLatin1String(at), {{QLatin1String(name), QLatin1String(ip)}},
                                  kEvening.addSecs(60 * minute++));
    }

    // The window on the simulated server, its first status recorded.
    void goToServer()
    {
        server = std::make_unique<test::RecordingSimServer>(ms, QStringLiteral("pw"));
        // Mallory joins the roster before the window connects, so the first status reply already
        // lists him and the wait below can end.
        server->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
        openForm();
        w->controls().Server->setText(server->address());
        w->controls().Rconpassword->setText(QStringLiteral("pw"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        // Go starts the window's one-second timer. It is stopped so that tick() alone moves the
        // window on, in step with the watch and ms.
        w->timer1().stop();
        // Waits for the record and not just for the player list: the tests that follow search for
        // Mallory after he has left, when only his record remains.
        QVERIFY(tickUntil([this] { return !records().search(QStringLiteral("mallory")).isEmpty(); }));
    }
    void tick() { test::tickWindowAndWatch(*w, ms); }
    bool tickUntil(const std::function<bool()>& done, int maxTicks = 40)
    {
        // The condition is tested before each tick, so nothing is ticked when it already holds,
        // and once more after the last one. It can run up to maxTicks + 1 times and should have no
        // side effects.
        for (int i = 0; i < maxTicks && !done(); ++i)
            tick();
        return done();
    }
    int playerRow(const QString& name) const
    {
        // Column 2 holds the player's name. The result is -1 when no row shows it, which leave()
        // waits for.
        const QTreeWidget* list = w->controls().ListView1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(2) == name)
                return i;
        }
        return -1;
    }
    void leave(const QByteArray& name)
    {
        QList<sim::SimPlayer>& roster = server->sim.game().roster();
        // Matches the name byte for byte and removes everyone who has it. The server forgets him
        // at once, but the window learns of it from a later status reply, hence the wait.
        roster.erase(
            std::remove_if(roster.begin(), roster.end(), [&](const sim::SimPlayer& p) { return p.name == name; }),
            roster.end());
        QVERIFY(tickUntil([&] { return playerRow(QString::fromLatin1(name)) < 0; }));
    }
    /// Gone long enough that coming back is another visit.
    void leaveForAMinute(const QByteArray& name)
    {
        leave(name);
        // These 60 ticks are counted from the moment the window stopped showing him, since leave()
        // has already waited for that.
        for (int i = 0; i < 60; ++i)
            tick();
    }

private Q_SLOTS:
    void init()
    {
        messages.clear();
        // The sink is set before a window exists, so a message box from start-up lands in the list
        // instead of waiting for a click.
        MessageBox::setTestSink([this](const QString& m) { messages << m; });
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Holds for every test here: none of them may have raised a message box, so problems have
        // to be told inside the windows.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        // The window goes before the server it talks to, and the sink is taken away after both, so
        // a box raised while they close is still caught.
        w.reset();
        server.reset();
        MessageBox::setTestSink({});
        TrayIcon::setAvailableForTest(std::nullopt);
    }

    void buttonAndTrayItemOpenOneWindowBesideTheMainOne()
    {
        openForm();
        QPushButton* button = w->findChild<QPushButton*>(QStringLiteral("PlayerRecords"));
        QVERIFY(button);
        QCOMPARE(button->accessibleName(), QStringLiteral("Player records"));
        // In the folded window, and clear of its other controls.
        QCOMPARE(w->outerWidth(), 6180);
        QVERIFY(button->isVisible());
        QVERIFY(w->rect().contains(button->geometry()));
        // Geometries can be compared only between widgets with the same parent, hence direct
        // children alone. Child dialogs and menus that are windows of their own are skipped, as
        // their geometry is in screen coordinates.
        for (QWidget* other : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != button && other->isVisible() && !other->isWindow())
                QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
        }

        openRecords();
        QVERIFY(window()->windowTitle().startsWith(QLatin1String("Player records")));
        QVERIFY(window()->isWindow());
        QCOMPARE(window()->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The main window goes on taking what is typed while the records window is open.
        QTest::keyClicks(w->controls().Text1, QStringLiteral("status"));
        QCOMPARE(w->controls().Text1->text(), QStringLiteral("status"));
        PlayerRecordsWindow* first = window();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(window(), first);
        QCOMPARE(w->findChildren<PlayerRecordsWindow*>().size(), 1);

        // Closing must hide the window without deleting it: window() is used right after, and the
        // tray item has to bring back the same object.
        window()->close();
        QVERIFY(!window()->isVisible());
        QMenu* menu = w->tray().icon()->contextMenu();
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Show"));
        QAction* item = menu->actions().at(1);
        QCOMPARE(item->text(), QStringLiteral("Player records"));
        item->trigger();
        QCOMPARE(window(), first);
        QVERIFY(window()->isVisible());
    }

    void searchFollowsTheTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found"); // newest first
        QTest::addColumn<QString>("count");
        // The ^1 does not count, so "evilguy" finds both spellings: the records of 20:05, 20:04
        // and 20:00, in that order.
        QTest::newRow("part of a plain name, colour codes ignored")
            << "evilguy" << QStringList {"Evil^1Guy 10.7.7.7", "EvilGuy 10.1.2.3", "Evil^1Guy 10.1.2.3"}
            << "3 records found";
        QTest::newRow("letter case") << "ALI" << QStringList {"Alice 10.1.0.2"} << "1 record found";
        QTest::newRow("an address") << "10.1.0.3" << QStringList {"Bob 10.1.0.3"} << "1 record found";
        QTest::newRow("a range") << "10.1.*"
                                 << QStringList {"EvilGuy 10.1.2.3", "Bob 10.1.0.3", "Alice 10.1.0.2",
                                                 "Evil^1Guy 10.1.2.3"}
                                 << "4 records found";
        // As a LIKE wildcard, "0%" would match any text with a 0 in it and "_" in the next row
        // would match all six records. Taken as letters they find one record and none.
        QTest::newRow("percent is a letter") << "0%" << QStringList {"100%Pure 10.2.0.9"} << "1 record found";
        QTest::newRow("underscore is a letter") << "_" << QStringList() << "No player found";
        QTest::newRow("nobody") << "nobody" << QStringList() << "No player found";
    }
    void searchFollowsTheTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QFETCH(QString, count);
        openForm();
        // Seeded before the records window opens, so that all six are there to show when it first
        // fills its table.
        seed();
        openRecords();
        QCOMPARE(searchBox()->accessibleName(), QStringLiteral("Search players"));
        QCOMPARE(table()->accessibleName(), QStringLiteral("Players found"));
        QCOMPARE(table()->model()->rowCount(), 6); // the newest of all, before anything is typed
        search(typed);
        QTRY_COMPARE(shown(), found);
        QCOMPARE(part<QLabel>("FoundCount")->text(), count);
        if (!found.isEmpty()) {
            // The first row is checked against the store's own answer to the same search. Column 2
            // is the server, column 3 the first time seen, and column 5 is 1 because each pair was
            // recorded once.
            QCOMPARE(cell(0, 2), records().search(typed).first().server);
            QCOMPARE(cell(0, 5), QStringLiteral("1"));
            QCOMPARE(cell(0, 3), recordTime(records().search(typed).first().firstSeen));
        }
    }

    // A row clicked shows the names from its address and the addresses of its name; a click on one of
    // them searches for it.
    void listsBesideTheTableSearch_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QStringList>("found");
        // The clicked row is Evil^1Guy at 10.1.2.3. Its own name is left out of the list, which
        // leaves EvilGuy; searching for that finds three records, again because colour codes are
        // ignored.
        QTest::newRow("same address") << "SameAddress" << QStringList {"EvilGuy"} << "EvilGuy"
                                      << QStringList {"Evil^1Guy 10.7.7.7", "EvilGuy 10.1.2.3", "Evil^1Guy 10.1.2.3"};
        QTest::newRow("same name") << "SameName" << QStringList {"10.7.7.7"} << "10.7.7.7"
                                   << QStringList {"Evil^1Guy 10.7.7.7"};
    }
    void listsBesideTheTableSearch()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, items);
        QFETCH(QString, searched);
        QFETCH(QStringList, found);
        openForm();
        seed();
        openRecords();
        search(QStringLiteral("evil"));
        QTRY_COMPARE(table()->model()->rowCount(), 3);
        auto* lists = part<QListWidget>(qPrintable(list));
        // With three rows found but none clicked yet, the lists have to be empty and the ban
        // button off: both depend on a selected record, not on there being results.
        QVERIFY(texts(lists).isEmpty());
        QVERIFY(!part<QPushButton>("BanAddress")->isEnabled());
        clickRow(rowOf(QStringLiteral("Evil^1Guy"), QStringLiteral("10.1.2.3")));
        QCOMPARE(window()->selectedRecord()->ip, QStringLiteral("10.1.2.3"));
        QCOMPARE(texts(lists), items);
        clickItem(lists, 0);
        // Compared without a retry, unlike after typing: a click on a list entry has to fill the
        // box and update the table before it returns.
        QCOMPARE(searchBox()->text(), searched);
        QCOMPARE(shown(), found);
    }

    void copyPutsTheRecordOnTheClipboard()
    {
        openForm();
        seed();
        openRecords();
        search(QStringLiteral("100%"));
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        clickRow(0);
        // Emptied first, so that text left from earlier cannot make the comparison pass.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(part<QPushButton>("CopyRecord"), Qt::LeftButton);
        // 100%Pure is the fourth seeded row, at 3 x 60 = 180 seconds after 20:00. It was seen
        // once, so first and last time are equal and arg() fills both %1 places. The "%P" in the
        // name is no place marker and stays as it is.
        const QString time = recordTime(kEvening.addSecs(180));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("100%Pure\t10.2.0.9\tbeta\t%1\t%1\t1").arg(time));
    }

    // Mallory leaves; banned from his record, he is kicked when he comes back, and the ban is in BAN.txt.
    void banFromARecordKicksOnTheNextStatus_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("kick");
        QTest::newRow("Ban address") << "BanAddress"
                                     << "Mallory"
                                     << "10.9.8.7" << QByteArray("clientkick 3");
        QTest::newRow("Ban range") << "BanRange"
                                   << "Mallory"
                                   << "10.9.8.*" << QByteArray("clientkick 3");
    }
    void banFromARecordKicksOnTheNextStatus()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(QByteArray, kick);
        goToServer();
        // He is gone from the player list before the ban, so the ban can come only from his
        // record.
        leave(name.toLatin1());
        openRecords();
        search(name.toLower());
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        clickRow(0);
        auto* ban = part<QPushButton>(qPrintable(button));
        QTest::mouseClick(ban, Qt::LeftButton);
        QCOMPARE(w->controls().Bans->findItems(entry, Qt::MatchExactly).size(), 1);
        QVERIFY2(part<QLabel>("RecordAction")->text().startsWith(entry + QLatin1String(" added to the ban list")),
                 qPrintable(part<QLabel>("RecordAction")->text()));
        // Once is enough: a second press is refused as the ban box refuses it.
        QTest::mouseClick(ban, Qt::LeftButton);
        QCOMPARE(w->controls().Bans->count(), 1);
        QVERIFY(part<QLabel>("RecordAction")->text().endsWith(QLatin1String("already there")));

        for (int i = 0; i < 12; ++i)
            tick();
        // A ban alone must not kick anyone: the ticks before this give the window time to do so by
        // mistake while his address is absent.
        QVERIFY(!server->ranKick()); // nobody from that address is there
        // He comes back in slot 3, which is the number the expected command names. Both the plain
        // address and 10.9.8.* cover 10.9.8.7.
        server->sim.game().roster().append(test::simPlayer(3, name.toLatin1(), "10.9.8.7", 43));
        QVERIFY(tickUntil([&] { return server->count(kick) > 0; }));
        // Kicks of slots 0 and 1 would mean that the ban had hit someone else.
        QCOMPARE(server->count("clientkick 0") + server->count("clientkick 1"), 0);
        w->close();
        QVERIFY(test::fileBytes(dir->filePath(QStringLiteral("BAN.txt"))).contains(entry.toLatin1()));
    }

    void noteIsKeptAndShownInThePlayerListTooltip()
    {
        goToServer();
        // Gives Alice's address a second name, with a tag in it, for the tooltip to list.
        // "Alicia<b>" does not contain "alice", so the search below still finds one row.
        records().recordTable(QStringLiteral("beta"), {{QStringLiteral("Alicia<b>"), QStringLiteral("10.1.0.2")}},
                              kEvening);
        openRecords();
        search(QStringLiteral("alice"));
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        clickRow(0);
        auto* note = part<QLineEdit>("Note");
        QCOMPARE(note->accessibleName(), QStringLiteral("Note"));
        QTest::mouseClick(note, Qt::LeftButton);
        QTest::keyClicks(note, QStringLiteral("asks for admin <again>"));
        QTest::keyClick(note, Qt::Key_Return);
        // The note belongs to the address, not to the name, so it is looked up by address here and
        // after reopening.
        QCOMPARE(records().note(QStringLiteral("10.1.0.2")), QStringLiteral("asks for admin <again>"));

        QTreeWidget* list = w->controls().ListView1;
        auto tipAt = [list](int row) {
            const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
            // The help event is sent straight to the viewport, which skips the hover delay. Its
            // first position picks the row, in viewport coordinates; the second is where on the
            // screen the tip goes.
            QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &hover);
            return QToolTip::text().split(u'\n');
        };
        const QStringList alice = tipAt(playerRow(QStringLiteral("Alice")));
        QVERIFY2(alice.first().startsWith(QLatin1String("Last status reply at ")), qPrintable(alice.join(u'|')));
        // The first line holds the time of the status reply and is checked by its beginning alone;
        // the lines after it must be exactly the note and the address's other names.
        QCOMPARE(alice.mid(1),
                 addressTipLines(QStringLiteral("asks for admin <again>"), {QStringLiteral("Alicia<b>")}));
        // Qt renders a tooltip as rich text when it looks like markup. With <again> and <b> in it,
        // the text must still count as plain, or those parts would vanish from view.
        QVERIFY(!Qt::mightBeRichText(QToolTip::text()));
        // Bob has no note and no other name: the tooltip is the status line alone.
        QCOMPARE(tipAt(playerRow(QStringLiteral("Bob"))).size(), 1);

        // Kept in the file: a new store on it, once the program has closed it, reads it back.
        w->close();
        // The window owns the open store, so it has to be destroyed before a second one opens the
        // same file.
        w.reset();
        PlayerRecords again;
        QVERIFY(again.open(dir->filePath(QLatin1String(PlayerRecords::kFileName))));
        QCOMPARE(again.note(QStringLiteral("10.1.0.2")), QStringLiteral("asks for admin <again>"));
    }

    // Marked while he is away, Mallory is announced once when he comes back, however long he stays
    // and however often he drops out and comes back at once, and again on his next visit.
    void markedPlayerIsAnnouncedOncePerVisit()
    {
        // Set before goToServer() builds the window, so the window starts with a tray to use.
        // cleanup() takes the setting back.
        TrayIcon::setAvailableForTest(true);
        goToServer();
        leaveForAMinute("Mallory");
        openRecords();
        search(QStringLiteral("mallory"));
        QTRY_COMPARE(table()->model()->rowCount(), 1);
        clickRow(0);
        auto* mark = part<QCheckBox>("WatchPlayer");
        QCOMPARE(mark->text(), QStringLiteral("Tell me when this player joins"));
        clickCheckBox(mark);
        QVERIFY(records().isWatched(QStringLiteral("10.9.8.7")));

        // The spy starts while Mallory is away, so its count begins at the first visit. The log is
        // counted from its start, yet must agree: 1 after the first visit, 2 after the second.
        QSignalSpy notices(&w->tray(), &TrayIcon::notified);
        auto announced
            = [this] { return int(w->serverWatch().log().text().count(QLatin1String("joined from 10.9.8.7"))); };
        for (int visit = 1; visit <= 2; ++visit) {
            server->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
            QVERIFY(tickUntil([&] { return announced() == visit; }));
            for (int i = 0; i < 25; ++i) // two more status tables with him
                tick();
            QCOMPARE(announced(), visit);
            QCOMPARE(notices.size(), visit);
            QVERIFY(notices.last().at(1).toString().contains(QLatin1String("Mallory")));
            QVERIFY(w->tray().icon()->isVisible()); // the icon came for the notice
            // leave() makes sure that the window has seen a table without him, and he is back
            // directly after. Three such gaps, each much shorter than leaveForAMinute(), must not
            // count as new visits.
            for (int again = 0; again < 3; ++again) {
                leave("Mallory");
                server->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
                QVERIFY(tickUntil([&] { return playerRow(QStringLiteral("Mallory")) >= 0; }));
            }
            QCOMPARE(notices.size(), visit);
            leaveForAMinute("Mallory");
        }
        // Unmarked, he comes and goes unannounced.
        clickCheckBox(mark);
        QVERIFY(!records().isWatched(QStringLiteral("10.9.8.7")));
        server->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
        QVERIFY(tickUntil([&] { return playerRow(QStringLiteral("Mallory")) >= 0; }));
        // He is already in the list here; the extra ticks give a late announcement time to show up
        // before the count is compared.
        for (int i = 0; i < 12; ++i)
            tick();
        QCOMPARE(notices.size(), 2);
    }

    // A desktop that reads a notification's text as markup shows it as sent: no tag, no entity, and no
    // lone '&' that makes the whole text invalid markup.
    void announcementHoldsNoMarkup()
    {
        TrayIcon::setAvailableForTest(true);
        goToServer();
        leaveForAMinute("Mallory");
        // The mark is on the address. The player who joins below has another name but the same
        // address, and so is announced.
        QVERIFY(records().setWatched(QStringLiteral("10.9.8.7"), true));
        QSignalSpy notices(&w->tray(), &TrayIcon::notified);
        server->sim.game().roster().append(test::simPlayer(3, "<b>Tom</b> & &lt;Jerry&gt;", "10.9.8.7", 43));
        QVERIFY(tickUntil([&] { return notices.size() == 1; }));
        const QString text = notices.at(0).at(1).toString();
        for (const QChar c : {u'<', u'>', u'&'})
            QVERIFY2(!text.contains(c), qPrintable(text));
        // Guards against passing by leaving the name out: the words between the tags and entities
        // have to survive.
        QVERIFY2(text.contains(QLatin1String("Tom")) && text.contains(QLatin1String("Jerry")), qPrintable(text));
    }

    // Names made to break the window show as one line of plain text each.
    void hostileNamesShowAsPlainText()
    {
        openForm();
        // QStringLiteral keeps the characters after the \0, so the second name really is seven
        // characters long. All five names go to one address, so that a click on one lists the
        // other four.
        const QString names[] = {QString(300, u'W'), QStringLiteral("a\0b\nc\rd"), QStringLiteral("\u202Egnp.exe"),
                                 QStringLiteral("<b>bold</b><img src=x>"),
                                 QStringLiteral("^1Red^7 \u0627\u0644\u0644\u0627\u0639\u0628")};
        for (const QString& name : names)
            records().recordTable(QStringLiteral("alpha"), {{name, QStringLiteral("10.5.5.5")}}, kEvening);
        openRecords();
        QTRY_COMPARE(table()->model()->rowCount(), 5);
        // Finding this row needs all 300 letters in the model; shortening is left to how the cell
        // is drawn.
        clickRow(rowOf(QString(300, u'W'), QStringLiteral("10.5.5.5")));
        QCOMPARE(part<QListWidget>("SameAddress")->count(), 4);
        QStringList shownNames;
        for (int r = 0; r < 5; ++r)
            shownNames << cell(r, 0);
        shownNames += texts(part<QListWidget>("SameAddress"));
        for (const QString& text : shownNames) {
            for (QChar c : text)
                QVERIFY2(c.unicode() >= 0x20 && c != u'\u202E' && c != u'\u202C', qPrintable(text));
        }
        // Each control character shows as the symbol at 0x2400 plus its code: \0 becomes U+2400,
        // \n (0x0A) becomes U+240A and \r (0x0D) becomes U+240D.
        QVERIFY(shownNames.contains(QStringLiteral("a\u2400b\u240Ac\u240Dd")));
        // Each row one line high, the long name cut to its cell.
        for (int r = 0; r < 5; ++r)
            QCOMPARE(table()->rowHeight(r), table()->rowHeight(0));
        const QString tip = table()
                                ->model()
                                ->index(rowOf(QStringLiteral("<b>bold</b><img src=x>"), QStringLiteral("10.5.5.5")), 0)
                                .data(Qt::ToolTipRole)
                                .toString();
        // The cell holds the name unescaped, but the tooltip has it with entities, so that a
        // tooltip drawn as rich text shows the tag as letters.
        QVERIFY2(tip.contains(QLatin1String("&lt;b&gt;bold")) && !tip.contains(QLatin1String("<b>")), qPrintable(tip));
        QVERIFY(!window()->grab().isNull());
    }

    // A server that lists two thousand players, all new in every table: the records keep what a real
    // server's table could hold, and the file stays small.
    void hugeTablesKeepTheRecordsSmall()
    {
        goToServer();
        for (int table = 0; table < 2; ++table) {
            QList<sim::SimPlayer>& roster = server->sim.game().roster();
            roster.clear();
            for (int slot = 0; slot < 2000; ++slot)
                roster.append(test::simPlayer(
                    slot, QByteArray::number(table * 2000 + slot) + QByteArray(150, 'w'),
                    "10.50." + QByteArray::number(slot / 250) + '.' + QByteArray::number(slot % 250 + 1), 40));
            // The number of the table's first player, 0 or 2000. He is the one to wait for, since
            // the later ones may be dropped.
            const QString last = QString::number(table * 2000);
            QVERIFY(tickUntil([&] { return !records().search(last + QStringLiteral("www")).isEmpty(); }));
        }
        // A table's first players are kept: far more than a real server has, far fewer than these.
        qint64 total = 0;
        // An empty search covers all records; the limit of 1 keeps the result short while total
        // receives the count. Of 4000 players sent, at most 600 may remain.
        records().search(QString(), 1, &total);
        QVERIFY2(total <= 600, qPrintable(QString::number(total)));
        // The full name is 154 characters. Finding it by 104 of them means that a stored name may
        // be cut, but not shorter than that.
        QCOMPARE(records().search(QStringLiteral("2000") + QString(100, u'w')).size(), 1);
        // The size is read once the store is closed. The limit is 4 << 20, or 4194304 bytes; the
        // shift binds tighter than the comparison.
        w.reset();
        const qint64 bytes = QFileInfo(dir->filePath(QLatin1String(PlayerRecords::kFileName))).size();
        QVERIFY2(bytes < 4 << 20, qPrintable(QString::number(bytes)));
    }

    void recordsOffSaysSoInWords()
    {
        // Put in place before the window starts, so the store meets a file it cannot read. The
        // user's file must be neither replaced nor repaired, which the last line checks byte for
        // byte.
        const QByteArray notADatabase("this is no database, and it must stay as it is\n");
        QFile file(dir->filePath(QLatin1String(PlayerRecords::kFileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notADatabase);
        file.close();
        openForm();
        openRecords();
        auto* problem = part<QLabel>("RecordsProblem");
        QVERIFY(problem->isVisible());
        QVERIFY(problem->text().size() > 10);
        // With no store there is nothing to search, so the box is off and the table empty, while
        // the window itself still opens and explains why.
        QVERIFY(!searchBox()->isEnabled());
        QCOMPARE(table()->model()->rowCount(), 0);
        w->close();
        QCOMPARE(test::fileBytes(file.fileName()), notADatabase);
    }
};

QTEST_MAIN(TestRecordsWindow)
#include "tst_recordswindow.moc"
