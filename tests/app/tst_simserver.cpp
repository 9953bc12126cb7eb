// The window against the simulated game server on 127.0.0.1: a whole session as an administrator
// sees it. The scheduler is ticked by hand, a little faster than once a second; the server's own
// rate limit then holds back a reply now and then, which the resend of the head absorbs.
#include "Form1.h"
#include "MessageBox.h"
#include "SimServer.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "ui_Form1.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace keldrin;

namespace {

struct Session
{
    sim::SimServer server;
    FakePlatform platform;
    QTemporaryDir dir;
    Form1 window;

    explicit Session(const sim::SimOptions& options)
        : server(options)
        , window(platform, dir.path())
    {
        QVERIFY(server.listen(0));
        window.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        window.controls().Rconpassword->setText(options.password);
        QTest::mouseClick(window.controls().Command1, Qt::LeftButton);
        window.timer1().stop();
    }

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
};

QTEST_MAIN(TestAgainstSimServer)
#include "tst_simserver.moc"
