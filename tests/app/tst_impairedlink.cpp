// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An administrator's ordinary work over a bad network: the window talks to the simulated server
// through the impairing relay, with real datagrams, while the test plays the administrator with
// mouse and key events. What counts is what the server ran: every queued command once, none lost,
// and the player list and map list right at the end.
//
// Every profile runs at the real one-datagram-a-second pace, so all profiles run side by side in
// one event loop (the first row starts them all); each row then checks and reports its own.
#include "Form1.h"
#include "ImpairRelay.h"
#include "MessageRecorder.h"
#include "SimServer.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

using namespace keldrin;
using keldrin::relay::Impairment;
using keldrin::relay::ImpairRelay;

namespace {

constexpr quint64 kSeed = 16;
constexpr int kMapLoadMs = 2500; // a map load keeps the server busy for seconds; half a tick off the tick
constexpr int kMaxTicks = 180;
const QString kPassword = QStringLiteral("secret");

struct Profile
{
    const char* name;
    const char* toServer;
    const char* toClient;
};

const Profile kProfiles[] = {
    {"clean", "", ""},
    {"loss 5%", "loss=5%", "loss=5%"},
    {"loss 20%", "loss=20%", "loss=20%"},
    {"delay 300 ms +- 100 ms", "delay=300,jitter=100", "delay=300,jitter=100"},
    {"duplicated 5%", "dup=5%", "dup=5%"},
    {"reordered 10%", "delay=20,reorder=10%,hold=1500", "delay=20,reorder=10%,hold=1500"},
    // The worst case for running a command twice: it arrives, and its reply does not.
    {"replies lost 30%", "", "loss=30%"},
};

QString commandOf(const QByteArray& request)
{
    return QString::fromLatin1(sim::SimGame::parseRequest(request).command);
}

// One administrator, one window, one relay, one server.
class Session
{
public:
    explicit Session(const Profile& profile)
        : profile(profile)
    {
        sim::SimOptions options;
        options.password = kPassword;
        options.players = 8;
        options.seed = 1;
        server = std::make_unique<sim::SimServer>(options);
        server->setMapLoadMs(kMapLoadMs);
        Impairment toServer;
        Impairment toClient;
        QString error;
        if (!Impairment::parse(QLatin1String(profile.toServer), &toServer, &error)
            || !Impairment::parse(QLatin1String(profile.toClient), &toClient, &error))
            qFatal("profile %s: %s", profile.name, qPrintable(error));
        relay = std::make_unique<ImpairRelay>(toServer, toClient, kSeed);
        if (!server->listen(0)
            || !relay->start(QHostAddress::LocalHost, 0, QHostAddress::LocalHost, server->port(), &error))
            qFatal("profile %s: cannot listen", profile.name);

        QObject::connect(server.get(), &sim::SimServer::executed,
                         [this](const QByteArray& c) { executed[QString::fromLatin1(c)] += 1; });
        QObject::connect(relay.get(), &ImpairRelay::arrived, [this](ImpairRelay::Direction d, const QByteArray& data) {
            if (d == ImpairRelay::ToServer)
                sent[commandOf(data)] += 1;
        });
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
        QObject::connect(&w->queue(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 queued[w->queue().at(row)] += 1;
                         });
    }

    /// Runs the user's actions that are due, then the window's one-second tick. An action that a reply
    /// undid (a status reply rebuilds the player list and drops its selection) is done again next time.
    void tick(int n)
    {
        if (finished)
            return;
        ticks = n;
        Form1Controls& ui = w->controls();
        switch (step) {
        case Connect:
            QTest::keyClicks(ui.Server, QStringLiteral("127.0.0.1:%1").arg(relay->port()));
            QTest::keyClicks(ui.Rconpassword, kPassword);
            QTest::mouseClick(ui.Command1, Qt::LeftButton);
            w->timer1().stop(); // the test ticks, the first time a second after Go
            step = TypeCommands;
            return;
        case TypeCommands:
            // The administrator starts once the players and the map list are shown.
            if (playerRow(5) && playerRow(3) && ui.MapList->count() > 0) {
                for (const char* raw : {"g_teamdamage 1", "restart", "dmflags 16384"})
                    typeLine(ui.Text1, QLatin1String(raw));
                for (const char* line : {"Welcome to the match", "Teams are full"})
                    typeLine(ui.ConsoleSay, QLatin1String(line));
                step = Kick;
            }
            break;
        case Kick:
            if (chooseFromPlayerMenu(5, "mnuKick") && queued.contains(QStringLiteral("clientkick 5")))
                step = Ban;
            break;
        case Ban:
            if (chooseFromPlayerMenu(3, "mnuBAN") && ui.Bans->count() > 0)
                step = ChangeAll;
            break;
        case ChangeAll:
            changeAll();
            step = DoubleClickMap;
            break;
        case DoubleClickMap:
            // Once the server reports the new rotation, the administrator switches to its second map.
            if (ui.MapList->count() == 2 && ui.MapList->item(1)->text() == QLatin1String("dm/mohdm4")) {
                const QPoint entry = ui.MapList->visualItemRect(ui.MapList->item(1)).center();
                QTest::mouseClick(ui.MapList->viewport(), Qt::LeftButton, {}, entry);
                QTest::mouseDClick(ui.MapList->viewport(), Qt::LeftButton, {}, entry);
                if (queued.contains(QStringLiteral("map dm/mohdm4")))
                    step = Drain;
            }
            break;
        case Drain:
            if (w->queue().isEmpty()) {
                drainedAfter = n;
                statusPollsBefore = queued.value(QStringLiteral("status"));
                step = LastPoll;
            }
            break;
        case LastPoll:
            // One more status reply after everything ran, so that the lists show the end state.
            if (w->queue().isEmpty() && queued.value(QStringLiteral("status")) > statusPollsBefore) {
                finished = true;
                return;
            }
            break;
        }
        w->Timer1_Timer();
        // How often a head that changes the game had to be checked with a status query.
        const bool checking = w->queue().checkingHead();
        checks += checking && !wasChecking;
        wasChecking = checking;
    }

    QTreeWidgetItem* playerRow(int slot) const
    {
        QTreeWidgetItem* row = w->controls().ListView1->topLevelItem(slot);
        return row && !row->text(2).isEmpty() ? row : nullptr;
    }

    bool chooseFromPlayerMenu(int slot, const char* item)
    {
        QTreeWidget* list = w->controls().ListView1;
        if (!playerRow(slot))
            return false;
        const QPoint centre = list->visualItemRect(playerRow(slot)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, centre);
        auto* menu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        if (!QTest::qWaitForWindowExposed(menu))
            return false;
        auto* action = w->findChild<QAction*>(QLatin1String(item));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return QTest::qWaitFor([menu] { return !menu->isVisible(); });
    }

    static void typeLine(QLineEdit* box, const QString& text)
    {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Team deathmatch, two maps ticked, the first of them to start with.
    void changeAll()
    {
        Form1Controls& ui = w->controls();
        QTest::mouseClick(ui.Command3, Qt::LeftButton); // ">>": the settings unfold
        QTest::mouseClick(ui.Option2, Qt::LeftButton, {}, QPoint(6, 8)); // on the round button
        QTreeWidget* rotation = ui.Rotation;
        for (int row : {3, 1}) {
            const QPoint centre = rotation->visualItemRect(rotation->topLevelItem(row)).center();
            QTest::mouseClick(rotation->viewport(), Qt::LeftButton, {}, centre);
            QTest::keyClick(rotation, Qt::Key_Space);
        }
        QTest::mouseClick(ui.Command5, Qt::LeftButton);
    }

    /// The end state: the server's roster and rotation as the window shows them.
    QStringList wrongAtEnd() const
    {
        QStringList wrong;
        QTreeWidget* list = w->controls().ListView1;
        sim::SimGame& game = server->game();
        const int slotCount = game.cvar(QStringLiteral("sv_maxclients")).toInt();
        if (list->topLevelItemCount() != slotCount)
            wrong << QStringLiteral("player list has %1 rows").arg(list->topLevelItemCount());
        for (int slot = 0; slot < list->topLevelItemCount(); ++slot) {
            QString expected;
            for (const sim::SimPlayer& p : game.roster()) {
                if (p.slot == slot)
                    expected = p.state == sim::SimPlayer::Zombie ? QString() : QString::fromLatin1(p.name);
            }
            if (list->topLevelItem(slot)->text(2) != expected)
                wrong << QStringLiteral("slot %1 shows '%2'").arg(slot).arg(list->topLevelItem(slot)->text(2));
        }
        QListWidget* maps = w->controls().MapList;
        QStringList shown;
        for (int i = 0; i < maps->count(); ++i)
            shown << maps->item(i)->text();
        if (shown != game.cvar(QStringLiteral("sv_maplist")).split(u' '))
            wrong << QStringLiteral("map list shows %1").arg(shown.join(u' '));
        if (!maps->currentItem() || maps->currentItem()->text() != game.map())
            wrong << QStringLiteral("map list does not select %1").arg(game.map());
        return wrong;
    }

    const Profile& profile;
    FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<ImpairRelay> relay;
    std::unique_ptr<Form1> w;

    enum Step { Connect, TypeCommands, Kick, Ban, ChangeAll, DoubleClickMap, Drain, LastPoll } step = Connect;
    bool finished = false;
    int ticks = 0;
    int drainedAfter = -1;
    int statusPollsBefore = 0;
    int checks = 0;
    bool wasChecking = false;
    QHash<QString, int> queued; // every command line that entered the queue, with how often
    QHash<QString, int> sent; // requests that reached the relay from the window
    QHash<QString, int> executed; // command lines the server ran
};

std::vector<std::unique_ptr<Session>> all;

// All sessions, run once, side by side.
std::vector<std::unique_ptr<Session>>& sessions()
{
    if (!all.empty())
        return all;
    for (const Profile& p : kProfiles)
        all.push_back(std::make_unique<Session>(p));
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kMaxTicks; ++n) {
        bool running = false;
        for (auto& s : all) {
            s->tick(n);
            running = running || !s->finished;
        }
        if (!running)
            break;
        // Ticks keep to whole seconds from the start, however long a tick's work took.
        QTest::qWait(int(qMax<qint64>(1, (n + 1) * 1000 - clock.elapsed())));
    }
    return all;
}

Session* sessionFor(const QString& name)
{
    for (auto& s : sessions()) {
        if (QLatin1String(s->profile.name) == name)
            return s.get();
    }
    return nullptr;
}

} // namespace

class TestImpairedLink : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    void cleanupTestCase() { all.clear(); }

    void administratorsWorkArrivesOnce_data()
    {
        QTest::addColumn<QString>("profile");
        for (const Profile& p : kProfiles)
            QTest::newRow(p.name) << QString::fromLatin1(p.name);
    }

    void administratorsWorkArrivesOnce()
    {
        QFETCH(QString, profile);
        Session* s = sessionFor(profile);
        QVERIFY(s);

        // Per queued command line (status polls apart): how often the server ran it.
        int once = 0;
        int never = 0;
        QStringList twiceResent;
        QStringList twiceDuplicated;
        QStringList lost;
        int commands = 0;
        for (auto it = s->queued.cbegin(); it != s->queued.cend(); ++it) {
            if (it.key() == QLatin1String("status"))
                continue;
            commands += it.value();
            const int ran = s->executed.value(it.key());
            const int extra = ran - it.value();
            once += qMin(ran, it.value());
            if (extra < 0) {
                never += -extra;
                lost << it.key();
            } else if (extra > 0) {
                // Sent no more often than queued, yet run more often: the network duplicated it.
                (s->sent.value(it.key()) > it.value() ? twiceResent : twiceDuplicated)
                    << QStringLiteral("%1 (ran %2, queued %3)").arg(it.key()).arg(ran).arg(it.value());
            }
        }
        twiceResent.sort();
        twiceDuplicated.sort();
        int datagrams = 0;
        for (int n : s->sent)
            datagrams += n;
        const QStringList wrong = s->wrongAtEnd();
        qInfo().noquote()
            << QStringLiteral("FIGURES | %1 | %2 commands | %3 datagrams sent | ran once %4 | never %5 | "
                              "twice, resent: %6 | twice, duplicated by the network: %7 | status polls %8 "
                              "queued, %9 run | heads checked with a status query %10 | queue drained %11 s after Go | "
                              "lists at the end: %12 | up: %13 lost, %14 duplicated, %15 held back; down: %16, "
                              "%17, %18")
                   .arg(profile)
                   .arg(commands)
                   .arg(datagrams)
                   .arg(once)
                   .arg(never)
                   .arg(twiceResent.isEmpty() ? QStringLiteral("none") : twiceResent.join(u' '))
                   .arg(twiceDuplicated.isEmpty() ? QStringLiteral("none") : twiceDuplicated.join(u' '))
                   .arg(s->queued.value(QStringLiteral("status")))
                   .arg(s->executed.value(QStringLiteral("status")))
                   .arg(s->checks)
                   .arg(s->drainedAfter)
                   .arg(wrong.isEmpty() ? QStringLiteral("right") : wrong.join(QStringLiteral("; ")))
                   .arg(s->relay->stats(ImpairRelay::ToServer).lost)
                   .arg(s->relay->stats(ImpairRelay::ToServer).duplicated)
                   .arg(s->relay->stats(ImpairRelay::ToServer).heldBack)
                   .arg(s->relay->stats(ImpairRelay::ToClient).lost)
                   .arg(s->relay->stats(ImpairRelay::ToClient).duplicated)
                   .arg(s->relay->stats(ImpairRelay::ToClient).heldBack);

        // The whole script was queued: start-up queries, 3 raw lines, 2 say lines, a kick (2), the kick of
        // the banned player (2), Change All (6) and the map switch.
        QVERIFY2(s->finished, qPrintable(QStringLiteral("not done after %1 ticks").arg(s->ticks)));
        QCOMPARE(s->queued.value(QStringLiteral("restart")), 1);
        QCOMPARE(s->queued.value(QStringLiteral("clientkick 5")), 1);
        QVERIFY(s->queued.value(QStringLiteral("clientkick 3")) >= 1);
        QCOMPARE(s->queued.value(QStringLiteral("map dm/mohdm2")), 1);
        QCOMPARE(s->queued.value(QStringLiteral("sv_maplist \"dm/mohdm2 dm/mohdm4\"")), 1);
        QCOMPARE(s->queued.value(QStringLiteral("map dm/mohdm4")), 1);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u',')));
        for (const QString& c : twiceResent)
            QVERIFY2(!c.startsWith(QLatin1String("map ")) && !c.startsWith(QLatin1String("restart"))
                         && !c.startsWith(QLatin1String("clientkick ")),
                     qPrintable(QStringLiteral("resent and run again: ") + c));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(TestImpairedLink)
#include "tst_impairedlink.moc"
