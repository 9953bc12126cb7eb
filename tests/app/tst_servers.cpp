// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window with three simulated game servers on 127.0.0.1 (and a saved one that is not watched):
// the servers panel, the automatic kicks on every watched server, a line sent to all, a server going
// silent, and the watch marks across a restart. The watchers' tick and the window's are called by
// hand, with the replies arriving over the sockets between them.
#include "Form1.h"
#include "Form1Controls.h"
#include "MessageBox.h"
#include "RecordingSimServer.h"
#include "WindowTicks.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"
#include "settings/FolderCredentialStore.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <memory>
#include <tuple>

using namespace keldrin;

namespace {

using Server = test::RecordingSimServer;

// The marker tells a file that cannot be opened from one that is empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestServers : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // One platform serves all the tests, so init() has to reset its store before each.
    FakePlatform platform;
    std::unique_ptr<Server> alpha, beta, gamma;
    std::unique_ptr<Form1> w;
    QStringList messages; // message boxes shown
    // Not set back between tests: the clock goes on from where the last test left it.
    qint64 ms = 0; // the simulated servers' clock: a second a tick

    QString savedServersFile() const { return dir->filePath(QStringLiteral("SavedServers.txt")); }

    void open()
    {
        // On a second call the new window is built before the assignment destroys the old, closed
        // one. What carries over comes from the folder and the store.
        w = std::make_unique<Form1>(platform, dir->path());
        // With the watchers' own timer off, polling follows tick() and the number of polls does
        // not depend on how fast the machine is.
        w->serverWatch().setAutoTick(false);
        w->show();
        QTest::mouseClick(w->controls().Command3, Qt::LeftButton); // the expanded view, with the servers
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    // One second of the window's link (once Go was pressed) and of the watchers, then their replies.
    void tick() { test::tickWindowAndWatch(*w, ms, {QStringLiteral("gamma")}); }
    bool tickUntil(const std::function<bool()>& done, int maxTicks = 60)
    {
        for (int i = 0; i < maxTicks && !done(); ++i)
            tick();
        return done();
    }

    QTreeWidget* list() const { return w->controls().ServerList; }
    QTreeWidgetItem* row(const QString& name) const
    {
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            if (list()->topLevelItem(i)->text(0) == name)
                return list()->topLevelItem(i);
        }
        return nullptr;
    }
    QString cell(const QString& name, int column) const { return row(name) ? row(name)->text(column) : QString(); }
    QPoint centreOf(const QString& name) const { return list()->visualItemRect(row(name)).center(); }
    QStringList logLines() const
    {
        QStringList lines;
        for (const QString& line : w->controls().ServerLog->toPlainText().split(u'\n'))
            lines << line.mid(9); // without the time
        return lines;
    }
    // The window on gamma, and alpha answering with nothing queued in the window.
    void openOnGamma()
    {
        open();
        enter(w->controls().Server, gamma->address());
        enter(w->controls().Rconpassword, QStringLiteral("gamma-pw"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop();
        QVERIFY(tickUntil([this] { return cell("alpha", 1) == QLatin1String("answering") && w->queue().isEmpty(); }));
    }
    void enter(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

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
        gamma = std::make_unique<Server>(ms, QStringLiteral("gamma-pw"));
        for (const auto& [name, server, password] : {std::tuple {"alpha", alpha.get(), "alpha-pw"},
                                                     {"beta", beta.get(), "beta-pw"},
                                                     {"gamma", gamma.get(), "gamma-pw"}})
            platform.store.entries.insert(
                FolderCredentialStore::entryName(dir->path(), SavedServers::credentialKey(QLatin1String(name))),
                SavedServers::entryText(server->address(), QLatin1String(password)));
        QFile file(savedServersFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("alpha\t" + alpha->address() + "\twatch\r\nbeta\t" + beta->address() + "\twatch\r\ngamma\t"
                    + gamma->address() + "\twatch\r\ndelta\t127.0.0.1:1\r\n")
                       .toLatin1());
    }
    void cleanup()
    {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        w.reset();
        alpha.reset();
        beta.reset();
        gamma.reset();
        MessageBox::setTestSink({});
    }

    void panelShowsEveryServerAndBringsOneIntoTheWindow()
    {
        open();
        QCOMPARE(w->controls().frameServers->accessibleName(), QStringLiteral("Servers"));
        QCOMPARE(list()->topLevelItemCount(), 4);
        QCOMPARE(cell("delta", 1), QStringLiteral("not watched"));
        QCOMPARE(row("delta")->checkState(0), Qt::Unchecked);
        QCOMPARE(row("alpha")->checkState(0), Qt::Checked);
        QVERIFY(tickUntil([this] { return !cell("alpha", 2).isEmpty() && !cell("beta", 2).isEmpty(); }));
        QCOMPARE(cell("alpha", 1), QStringLiteral("answering"));
        QCOMPARE(cell("alpha", 2), QStringLiteral("obj/obj_team1"));
        QCOMPARE(cell("alpha", 3), QStringLiteral("2/20"));
        QVERIFY(cell("alpha", 4).endsWith(QLatin1String(" s")));

        // A double click, with a status reply arriving between its clicks, brings beta into the window.
        const int pollsBefore = beta->count("status");
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf("beta"));
        QVERIFY(tickUntil([&] { return beta->count("status") > pollsBefore; }, 12));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, centreOf("beta"));
        QCOMPARE(w->controls().Server->text(), beta->address());
        QCOMPARE(w->controls().Rconpassword->text(), QStringLiteral("beta-pw"));
        QVERIFY(w->timer1().isActive());
        w->timer1().stop();
        QVERIFY(w->serverWatch().watcher(QStringLiteral("beta"))->windowSending());
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("beta")));
        QVERIFY(cell("beta", 1).startsWith(QLatin1String("window: ")));
        // Polled once, by the window alone, on the link it had: no second start.
        const int ranBefore = int(beta->ran.size());
        const int statusBefore = beta->count("status");
        QVERIFY(tickUntil([&] { return beta->count("status") > statusBefore; }, 12));
        QCOMPARE(cell("beta", 1), QStringLiteral("window: answering"));
        QCOMPARE(cell("beta", 3), QStringLiteral("2/20"));
        QVERIFY(!beta->ran.mid(ranBefore).contains("sv_privateclients"));

        // Enter on alpha's row: alpha into the window, beta watched again.
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(list()->currentItem(), row("alpha"));
        QTest::keyClick(list(), Qt::Key_Return);
        w->timer1().stop();
        QCOMPARE(w->controls().Server->text(), alpha->address());
        QVERIFY(w->serverWatch().watcher(QStringLiteral("alpha"))->windowSending());
        QVERIFY(!w->serverWatch().watcher(QStringLiteral("beta"))->windowSending());
        QVERIFY(tickUntil([this] { return cell("beta", 1) == QLatin1String("answering"); }));

        // Closing stops every watcher: no socket is left.
        w->close();
        for (const ServerSession* watcher : w->serverWatch().watchers())
            QCOMPARE(watcher->localPort(), quint16(0));
        QVERIFY(!w->serverWatch().timer().isActive());
    }

    void banIsKeptOnEveryServerSession()
    {
        alpha->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
        beta->sim.game().roster().append(test::simPlayer(3, "Trent", "10.90.8.7", 43)); // near miss of the range
        open();
        // Banned in the window while all three are watched; the window itself serves gamma.
        enter(w->controls().Server, gamma->address());
        enter(w->controls().Rconpassword, QStringLiteral("gamma-pw"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop();
        enter(w->controls().BanEntry, QStringLiteral("10.9.*"));
        QCOMPARE(w->controls().Bans->count(), 1);

        QVERIFY(tickUntil([this] { return alpha->count("clientkick 3") > 0; }));
        QVERIFY(
            tickUntil([this] { return logLines().contains(QLatin1String("[alpha] kicked 10.9.8.7 (banned)")); }, 5));
        QVERIFY(tickUntil([this] { return cell("alpha", 3) == QLatin1String("2/20"); }, 15)); // a status without him
        for (int i = 0; i < 12; ++i)
            tick();
        QCOMPARE(alpha->count("clientkick 3"), 1);
        QVERIFY(!beta->ranKick());
        QVERIFY(!gamma->ranKick());
        QCOMPARE(logLines().filter(QLatin1String("kicked")).size(), 1);
    }

    void lineSentToAllReachesEachOnce()
    {
        openOnGamma();

        QCheckBox* toAll = w->controls().SendToAllRaw;
        QCOMPARE(toAll->accessibleName(), QStringLiteral("Send to all watched servers"));
        QTest::mouseClick(toAll, Qt::LeftButton);
        QVERIFY(toAll->isChecked());
        enter(w->controls().Text1, QStringLiteral("g_gravity 700"));
        QVERIFY(w->controls().SendToAllRawHint->text().isEmpty());
        QTest::mouseClick(w->controls().SendToAllSay, Qt::LeftButton);
        enter(w->controls().ConsoleSay, QStringLiteral("all of you"));
        QVERIFY(tickUntil([this] {
            return logLines().filter(QLatin1String("] say \"all of you\": console:")).size() == 2
                && w->controls().Main->toPlainText().contains(QLatin1String("console: all of you"));
        }));
        for (int i = 0; i < 12; ++i)
            tick();
        for (Server* server : {alpha.get(), beta.get(), gamma.get()}) {
            QCOMPARE(server->count("g_gravity 700"), 1);
            QCOMPARE(server->count("say \"all of you\""), 1);
        }
        const QStringList log = logLines();
        QVERIFY(log.contains(QLatin1String("[all] say \"all of you\": sent to the window's server, alpha, beta")));
        QVERIFY(log.contains(QLatin1String("[beta] say \"all of you\": console: all of you / broadcast: print "
                                           "\"console: all of you\\n\"")));
        // The window's own server answers in the console, not in the log.
        QVERIFY(log.filter(QLatin1String("[gamma]")).isEmpty());

        // A password command is refused, with a word beside the box, and goes nowhere.
        QTest::mouseClick(toAll, Qt::LeftButton);
        enter(w->controls().Text1, QStringLiteral("rconpassword another"));
        QCOMPARE(w->controls().SendToAllRawHint->text(), QStringLiteral("Not sent: a password"));
        for (int i = 0; i < 3; ++i)
            tick();
        for (Server* server : {alpha.get(), beta.get(), gamma.get()})
            QVERIFY(!server->ran.contains("rconpassword another"));
        QVERIFY(!w->controls().ServerLog->toPlainText().contains(QLatin1String("another")));
    }

    // A say to all, then a kick typed for the window's server alone. The tick serves one line; a line
    // that names a slot or a player is refused for all and kept off every server.
    void aLineForOneServerNeverGoesToAll()
    {
        openOnGamma();

        QCheckBox* toAll = w->controls().SendToAllRaw;
        QTest::mouseClick(toAll, Qt::LeftButton);
        enter(w->controls().Text1, QStringLiteral("say hello all"));
        QVERIFY(!toAll->isChecked());
        enter(w->controls().Text1, QStringLiteral("clientkick 1"));

        QTest::mouseClick(toAll, Qt::LeftButton);
        enter(w->controls().Text1, QStringLiteral("status;ClientKick 0"));
        QCOMPARE(w->controls().SendToAllRawHint->text(), QStringLiteral("Not sent: names a player"));
        QVERIFY(toAll->isChecked()); // nothing went: the tick waits for the line mended
        QTest::mouseClick(w->controls().SendToAllSay, Qt::LeftButton);
        enter(w->controls().ConsoleSay, QStringLiteral("bye\"; kick Alice"));
        QVERIFY(w->controls().SendToAllSay->isChecked());
        for (int i = 0; i < 15; ++i)
            tick();
        for (Server* server : {alpha.get(), beta.get(), gamma.get()})
            QCOMPARE(server->count("say hello all"), 1);
        QCOMPARE(gamma->count("clientkick 1"), 1);
        QVERIFY(!alpha->ranKick());
        QVERIFY(!beta->ranKick());
        QCOMPARE(gamma->count("status;ClientKick 0"), 0);
        for (Server* server : {alpha.get(), beta.get(), gamma.get()})
            QVERIFY(!server->ran.contains("say \"bye\"; kick Alice\""));
    }

    // A saved server that never answers, brought into the window after one that does, shows nothing
    // of the other's table in its row: no map, no players, no age.
    void silentServerInTheWindowShowsNothingOfTheLastOne()
    {
        gamma->sim.setFaults({true, -1, {}, {}});
        open();
        QVERIFY(tickUntil([this] { return !cell("alpha", 2).isEmpty() && !cell("alpha", 4).isEmpty(); }));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf("alpha"));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, centreOf("alpha"));
        w->timer1().stop();
        QCOMPARE(&w->session(), w->serverWatch().watcher(QStringLiteral("alpha")));
        const int statusBefore = alpha->count("status");
        QVERIFY(tickUntil([&] { return alpha->count("status") > statusBefore; }, 12));

        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf("gamma"));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, centreOf("gamma"));
        w->timer1().stop();
        QCOMPARE(w->controls().Server->text(), gamma->address());
        for (int i = 0; i < 12; ++i) { // the window's head waits for gamma in vain: no waiting for it here
            ms += 1000;
            w->serverWatch().tick();
            w->Timer1_Timer();
            QTest::qWait(20);
        }
        QVERIFY(cell("gamma", 1).startsWith(QLatin1String("window: ")));
        QCOMPARE(cell("gamma", 2), QString());
        QCOMPARE(cell("gamma", 3), QString());
        QCOMPARE(cell("gamma", 4), QString());
        QCOMPARE(cell("alpha", 2), QStringLiteral("obj/obj_team1"));
        QCOMPARE(cell("alpha", 3), QStringLiteral("2/20"));
    }

    // The Server column is as wide as the names need, up to a share of the list; beyond it, the
    // name shows whole when the pointer rests on it.
    void serverColumnFitsItsNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("short names") << QStringList {"a", "b2"};
        QTest::newRow("Latin names") << QStringList {"Game One", "Gamma Omaha EU"};
        QTest::newRow("Cyrillic names") << QStringList {"Сервер", "Сервер Альфа", "Игры Сервер 2"};
        QTest::newRow("one name too long for the share")
            << QStringList {"Сервер", "Сервер для тренировок и турниров выходного дня"};
    }
    void serverColumnFitsItsNames()
    {
        QFETCH(QStringList, names);
        QFile file(savedServersFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF");
        for (int i = 0; i < names.size(); ++i)
            file.write((names.at(i) + QStringLiteral("\t127.0.0.1:%1\r\n").arg(1 + i)).toUtf8());
        file.close();
        open();

        // What one name needs, as the list's own kind of view measures a column to fit it.
        const auto needs = [this](const QString& name) {
            QTreeWidget probe;
            probe.setFont(list()->font());
            probe.setHeaderHidden(true);
            probe.header()->setStretchLastSection(false);
            probe.setRootIsDecorated(false);
            auto* item = new QTreeWidgetItem(&probe, {name});
            item->setCheckState(0, Qt::Unchecked);
            probe.resizeColumnToContents(0);
            return probe.columnWidth(0);
        };
        const int share = list()->contentsRect().width() / 3;
        const int width = list()->columnWidth(0);
        QVERIFY(width <= std::max(62, share));
        for (const QString& name : names) {
            QVERIFY2(row(name), qPrintable(name));
            if (needs(name) <= share)
                QVERIFY2(width >= needs(name),
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(width).arg(needs(name))));
            else
                QCOMPARE(width, share);
            QPoint at = list()->visualItemRect(row(name)).center();
            at.setX(width / 2);
            QHelpEvent hover(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list()->viewport(), &hover);
            QTRY_VERIFY(QToolTip::isVisible());
            QVERIFY(QToolTip::text().startsWith(name + QStringLiteral(" (127.0.0.1:")));
            QToolTip::hideText();
        }
        // Every column still in view, side by side.
        int columns = 0;
        for (int c = 0; c < list()->columnCount(); ++c)
            columns += list()->columnWidth(c);
        QVERIFY(columns <= list()->viewport()->width());
        QVERIFY(list()->columnWidth(1) >= 64);
    }

    // The row of the window's own server follows its replies, also with nothing else watched (no
    // watch tick then redraws the rows); a reply that is not a status table (a cvar asked for in the
    // raw command box) leaves the player count as the last table had it.
    void windowServerRowKeepsItsCount_data()
    {
        QTest::addColumn<bool>("othersWatched");
        QTest::addColumn<QString>("typed");
        QTest::newRow("watched, slot count asked") << true << "sv_maxclients";
        QTest::newRow("watched, another cvar") << true << "sv_privateClients";
        QTest::newRow("nothing watched, slot count asked") << false << "sv_maxclients";
    }
    void windowServerRowKeepsItsCount()
    {
        QFETCH(bool, othersWatched);
        QFETCH(QString, typed);
        if (!othersWatched) {
            QFile file(savedServersFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("gamma\t" + gamma->address() + "\r\n").toLatin1());
        }
        open();
        QVERIFY(w->serverWatch().watchers().isEmpty() != othersWatched);
        enter(w->controls().Server, gamma->address());
        enter(w->controls().Rconpassword, QStringLiteral("gamma-pw"));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop();
        // Only the window's tick runs when nothing is watched, as in the program.
        const auto tickOnce = [this, othersWatched] {
            if (othersWatched) {
                tick();
                return;
            }
            ms += 1000;
            w->Timer1_Timer();
            QTest::qWait(5);
            (void)QTest::qWaitFor([this] { return !w->queue().headSent(); }, 2000);
        };
        const auto ticksUntil = [&](const std::function<bool()>& done, int maxTicks) {
            for (int i = 0; i < maxTicks && !done(); ++i)
                tickOnce();
            return done();
        };
        QVERIFY(ticksUntil([this] { return cell("gamma", 3) == QLatin1String("2/20"); }, 30));
        QVERIFY(ticksUntil([this] { return w->queue().isEmpty(); }, 30));
        QCOMPARE(cell("gamma", 1), QStringLiteral("window: answering"));

        QStringList shown; // every count the row showed
        connect(list(), &QTreeWidget::itemChanged, this, [&shown](QTreeWidgetItem* item, int column) {
            if (column == 3 && item->text(0) == QLatin1String("gamma"))
                shown << item->text(3);
        });
        const int ranBefore = gamma->count(typed.toLatin1());
        enter(w->controls().Text1, typed);
        QVERIFY(ticksUntil([&] { return gamma->count(typed.toLatin1()) > ranBefore && w->queue().isEmpty(); }, 5));
        tickOnce(); // the rows redrawn once more, before the next status poll
        disconnect(list(), &QTreeWidget::itemChanged, this, nullptr);
        QVERIFY(
            w->controls().Main->toPlainText().contains(QStringLiteral("\"%1\" is:").arg(typed), Qt::CaseInsensitive));
        QCOMPARE(cell("gamma", 3), QStringLiteral("2/20"));
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u' ')));
    }

    void silentServerIsSaidSoWhileOthersArePolled()
    {
        open();
        QVERIFY(tickUntil([this] { return cell("gamma", 1) == QLatin1String("answering"); }));
        gamma->sim.setFaults({true, -1, {}, {}});
        const int alphaPolls = alpha->count("status");
        // Long enough for two more status polls; gamma's own first.
        for (int i = 0; i < 21; ++i)
            tick();
        QVERIFY(cell("gamma", 1).startsWith(QLatin1String("no answer for ")));
        QTRY_VERIFY(logLines().contains(QLatin1String("[gamma] no answer for 5 s")));
        QVERIFY(alpha->count("status") >= alphaPolls + 2);
        QCOMPARE(cell("alpha", 1), QStringLiteral("answering"));
        gamma->sim.setFaults({});
        QVERIFY(tickUntil([this] { return cell("gamma", 1) == QLatin1String("answering"); }, 3));
        QTRY_VERIFY(logLines().contains(QLatin1String("[gamma] answering again")));
    }

    // A line sent to all just as a watched server stops answering (it still counted as answering):
    // once that server is back, ten minutes later, the line must not run there, and the log says so
    // rather than leaving it waiting unseen.
    void lineForAllDoesNotWaitForAServerThatWentDown()
    {
        open();
        QVERIFY(tickUntil([this] { return cell("gamma", 1) == QLatin1String("answering") && w->queue().isEmpty(); }));
        gamma->sim.setFaults({true, -1, {}, {}});
        tick();
        QCOMPARE(cell("gamma", 1), QStringLiteral("answering"));
        QTest::mouseClick(w->controls().SendToAllRaw, Qt::LeftButton);
        enter(w->controls().Text1, QStringLiteral("g_gravity 700"));
        QVERIFY(logLines().contains(QLatin1String("[all] g_gravity 700: sent to alpha, beta, gamma")));
        for (int i = 0; i < 600; ++i)
            tick();
        // Ten minutes down leave each query waiting there once, and the status poll twice at most.
        const SendQueue& waiting = w->serverWatch().watcher(QStringLiteral("gamma"))->queue();
        QVERIFY2(waiting.size() <= 6, qPrintable(waiting.entries().join(u',')));
        gamma->sim.setFaults({});
        QVERIFY(tickUntil([this] { return cell("gamma", 1) == QLatin1String("answering"); }, 15));
        for (int i = 0; i < 10; ++i)
            tick();
        QCOMPARE(alpha->count("g_gravity 700"), 1);
        QCOMPARE(gamma->count("g_gravity 700"), 0);
        QVERIFY2(!logLines().filter(QLatin1String("[gamma] g_gravity 700: no reply in 60 s; not sent again")).isEmpty(),
                 qPrintable(logLines().join(u'\n')));
    }

    void watchWaitsForItsPassword_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("state");
        QTest::newRow("the store answers late") << true << "answering";
        QTest::newRow("the store cannot be reached") << false << "no password stored";
    }
    void watchWaitsForItsPassword()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, state);
        // Set before open(), so the passwords that the window asks for at the start stay pending
        // until answerHeld().
        platform.store.holdAnswers = true;
        platform.store.setAvailable(reachable);
        open();
        QCOMPARE(cell("alpha", 1), QStringLiteral("waiting for its password"));
        // Without a password nothing may go out, however many ticks pass.
        for (int i = 0; i < 3; ++i)
            tick();
        QVERIFY(alpha->ran.isEmpty());
        platform.store.answerHeld();
        QVERIFY(tickUntil([&] { return cell("alpha", 1) == state; }));
        // With the store reachable alpha has run something by now; without it no request was ever
        // sent.
        QCOMPARE(alpha->ran.isEmpty(), !reachable);
        if (!reachable) {
            // One box, although three watched servers lack their password. The list is emptied
            // because cleanup() would fail on it.
            QCOMPARE(messages.size(), 1); // said once, by the window
            messages.clear();
        }
    }

    void marksSurviveARestart()
    {
        open();
        // The keyboard's space on a row turns its mark over; the file follows at once.
        list()->setFocus();
        list()->setCurrentItem(row("delta"));
        QTest::keyClick(list(), Qt::Key_Space);
        list()->setCurrentItem(row("gamma"));
        QTest::keyClick(list(), Qt::Key_Space);
        const QByteArray expected = QByteArray("\xEF\xBB\xBF")
            + ("alpha\t" + alpha->address() + "\twatch\r\nbeta\t" + beta->address() + "\twatch\r\ngamma\t"
               + gamma->address() + "\r\ndelta\t127.0.0.1:1\twatch\r\n")
                  .toUtf8();
        QCOMPARE(fileBytes(savedServersFile()), expected);
        QVERIFY(!w->serverWatch().watcher(QStringLiteral("gamma")));
        QCOMPARE(cell("gamma", 1), QStringLiteral("not watched"));
        QTRY_COMPARE(cell("delta", 1), QStringLiteral("no password stored")); // once the store has answered
        w->close();
        QCOMPARE(fileBytes(savedServersFile()), expected);
        const qsizetype gammaRan = gamma->ran.size();

        open();
        QCOMPARE(row("gamma")->checkState(0), Qt::Unchecked);
        QCOMPARE(row("delta")->checkState(0), Qt::Checked);
        QStringList watched;
        for (const ServerSession* watcher : w->serverWatch().watchers())
            watched << watcher->name();
        QCOMPARE(watched, (QStringList {"alpha", "beta", "delta"}));
        QVERIFY(tickUntil([this] { return cell("beta", 1) == QLatin1String("answering"); }));
        QCOMPARE(gamma->ran.size(), gammaRan);
    }
};

QTEST_MAIN(TestServers)
#include "tst_servers.moc"
