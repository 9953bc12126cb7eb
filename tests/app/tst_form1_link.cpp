// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "MessageBox.h"
#include "MessageRecorder.h"
#include "SystemInfo.h"
#include "UdpPeer.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace keldrin;
using keldrin::test::UdpPeer;

namespace {

// A window whose Server box names a real UDP peer on 127.0.0.1, with its own settings folder.
struct AimedWindow
{
    // Order matters here: the window is built from platform and dir and aimed at the server's
    // port, so those three come first. Members are destroyed in reverse, so the window goes away
    // while everything it was given still exists.
    FakePlatform platform;
    QTemporaryDir dir;
    UdpPeer server;
    Form1 w;

    // Building the window sends nothing. The address is only text in the Server box until a test
    // presses Go, so a test can still change the password or watch the window before the first
    // datagram.
    AimedWindow()
        : w(platform, dir.path())
    {
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    }
};
} // namespace

// Tests the way from the window's controls through the send queue and the link to a UDP socket,
// and back. Most tests press Go, stop the one-second timer and call Timer1_Timer themselves, so
// that the number of datagrams depends on the calls and not on the clock. Replies are handled in
// the event loop, which is why checks that follow a reply use the QTRY macros. Tests build their
// own window or link; only the recorded messages are shared.
class TestForm1Link : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a message
    // count in a test starts at zero.
    void init() { messages.clear(); }

    void startsCompactWithEveryControl()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        QCOMPARE(w.outerWidth(), 6180);
        QCOMPARE(w.windowTitle(), QStringLiteral("Keldrin 3.2 - Tolvane"));
        QCOMPARE(w.findChild<QPushButton*>("Command3")->text(), QStringLiteral(">>"));
        QCOMPARE(w.findChild<QLabel*>("Status")->text(), QStringLiteral("Status : Idle"));
        QCOMPARE(w.findChild<QLineEdit*>("Rconpassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.findChild<QLineEdit*>("MinPing")->text(), QStringLiteral("100"));
        // Neither timer may run before Go, or a window that was just opened would already be
        // sending.
        QVERIFY(!w.timer1().isActive());
        QVERIFY2(!w.keyStroke().isActive(), "the key poll waits for the game's window to come to front");
        // Ten is the length of what stands before the quoted password in a datagram: four 0xFF
        // bytes, one 0x02 byte and the five characters of "rcon " with its space.
        QCOMPARE(w.state().rconPrefix.size(), 10);
        QCOMPARE(w.state().scriptIdleSeconds, qint16(87));
        const char* names[] = {"Server",
                               "Rconpassword",
                               "Command1",
                               "Command2",
                               "Status",
                               "ProgressBar1",
                               "DelayQueue",
                               "Picture1",
                               "Command3",
                               "MapList",
                               "Main",
                               "Label10",
                               "Text1",
                               "ListView1",
                               "PicBG",
                               "Label5",
                               "Label13",
                               "Text2",
                               "Text3",
                               "Text4",
                               "Text5",
                               "F1",
                               "F2",
                               "F3",
                               "F4",
                               "Label17",
                               "password",
                               "sv_privatepassword",
                               "AmountPrivate",
                               "Command7",
                               "Command8",
                               "Command9",
                               "Check1",
                               "MinPing",
                               "VScroll4",
                               "Label25",
                               "Check2",
                               "MatchPassword",
                               "Command10",
                               "Command12",
                               "Command13",
                               "Label8",
                               "Timelimit",
                               "VScroll1",
                               "Roundlimit",
                               "VScroll2",
                               "Option1",
                               "Option2",
                               "Option3",
                               "Option4",
                               "Rotation",
                               "Command5",
                               "Command6",
                               "RotatorAdd",
                               "Command4",
                               "Delay",
                               "VScroll3",
                               "Label11",
                               "MessageRotator",
                               "Queue",
                               "Bans",
                               "ConsoleSay",
                               "Label1",
                               "Label2",
                               "Label3"};
        // The lookup is by object name and as plain QWidget, so a control may change its class but
        // not its name. The name is passed as the failure text, which shows the control that is
        // missing.
        for (const char* n : names)
            QVERIFY2(w.findChild<QWidget*>(QLatin1String(n)), n);
        // The controls of the right area lie outside the compact width; F4 lies outside even the expanded one.
        QVERIFY(w.findChild<QWidget*>("Label5")->x() >= w.width());
        // The division comes to 1230, and F4 must start at or beyond that x position.
        QVERIFY(w.findChild<QWidget*>("F4")->x() >= (18525 - 75) / 15);
        QCOMPARE(w.controls().F4->count(), 1);
        QCOMPARE(w.controls().F4->item(0)->text(), QStringLiteral("status"));
    }

    // An ordinary vertical QScrollBar lowers its value when its top arrow is clicked. These bars
    // must do the opposite, and that is what the test pins down.
    void upArrowRaisesTheScrollBars()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        QScrollBar* bar = w.controls().VScroll4;
        // The start value is read and not assumed. With a start of 10, the click at the top must
        // give 11 and the two clicks at the bottom must give 9.
        const int before = bar->value();
        // The arrow at the top of the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 3));
        QCOMPARE(bar->value(), before + 1);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        QCOMPARE(bar->value(), before - 1);
    }

    // Follows the head of the queue through a send, a repeat and an answer: a tick sends the head
    // but leaves it in place, and only a reply takes it off.
    void goSendsTheStartupQueriesOncePerTick()
    {
        AimedWindow t;
        UdpPeer& server = t.server;
        Form1& w = t.w;
        w.controls().Rconpassword->setText(QStringLiteral("abc"));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        QVERIFY(w.timer1().isActive());
        w.timer1().stop(); // the test ticks by hand
        // The order counts, since the datagrams checked below are expected in this sequence.
        QCOMPARE(w.queue().entries(), (QStringList {"sv_privateclients", "sv_maxclients", "sv_maplist", "status"}));
        QCOMPARE(w.state().serverHost, QStringLiteral("127.0.0.1"));

        // Editing the password after Go changes nothing that is sent.
        w.controls().Rconpassword->setText(QStringLiteral("zzz"));
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(1));
        // The password is still abc, the text that stood in the box when Go was pressed. The
        // escape \x02 ends before the r, which is no hex digit, so the literal needs no split.
        QCOMPARE(server.received.at(0), QByteArray("\xFF\xFF\xFF\xFF\x02rcon \"abc\" sv_privateclients"));
        QCOMPARE(w.controls().DelayQueue->text(), QStringLiteral("10"));
        QCOMPARE(w.controls().Status->text(), QStringLiteral("Status : Working"));

        // No answer: the same head goes out again on the next tick.
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(2));
        QCOMPARE(server.received.at(1), server.received.at(0));

        // A reply advances the queue; the next tick sends the next query.
        server.replyText("\"sv_privateClients\" is:\"2\"\n");
        // The four queries become three once the reply is handled in the event loop. A tick before
        // that would send sv_privateclients again and the check on the third datagram would fail.
        QTRY_COMPARE(w.queue().size(), 3);
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(3));
        QVERIFY(server.received.at(2).endsWith(" sv_maxclients"));
    }

    // A level reload keeps the server busy for 10 to 30 s; it answers only then, and runs every request
    // that waited in its socket meanwhile. So restart goes again, and map is checked with a status
    // query, only after 30 s without a reply; say still goes again after 5.
    void slowReplyToALevelReload_data()
    {
        QTest::addColumn<QString>("typed");
        // Played as that many calls of Timer1_Timer, not as real time.
        QTest::addColumn<int>("seconds"); // from the command going out to its reply arriving
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("received"); // by the server, up to the command typed next
        const QByteArray restarted = "------ Server Restart ------\nServer: obj/obj_team1\n";
        const QByteArray loaded = "------ Server Initialization ------\nServer: dm/mohdm2\n";
        const QString restart = QStringLiteral("restart");
        const QString map = QStringLiteral("map dm/mohdm2");
        const QString next = QStringLiteral("timelimit 20");
        QTest::newRow("restart answered after 7 s") << restart << 7 << restarted << QStringList {restart, next};
        QTest::newRow("restart answered after 12 s") << restart << 12 << restarted << QStringList {restart, next};
        // Together with the next row this fixes the limit: 29 ticks without a reply must not
        // repeat the command, and the 30th must.
        QTest::newRow("restart answered after 29 s") << restart << 29 << restarted << QStringList {restart, next};
        QTest::newRow("restart unanswered for 30 s goes again")
            << restart << 30 << restarted << QStringList {restart, restart, next};
        QTest::newRow("map answered after 12 s") << map << 12 << loaded << QStringList {map, next};
        // The map command itself must not go twice, so at tick 30 the server sees a status query
        // in its place, and then the next command once the reply has come.
        QTest::newRow("map unanswered for 30 s is checked")
            << map << 30 << loaded << QStringList {map, QStringLiteral("status"), next};
        // The first say goes out at tick 0 and the repeat at tick 5. The next repeat would be due
        // at tick 10, so after 7 ticks the server has it twice.
        QTest::newRow("say answered after 7 s went twice")
            << "say \"hi\"" << 7 << QByteArray("console: hi\n") << QStringList {"say \"hi\"", "say \"hi\"", next};
    }
    // Empties the startup queue, types two commands, lets the given number of ticks pass without
    // an answer, then replies and compares the whole list of commands that the server got.
    void slowReplyToALevelReload()
    {
        QFETCH(QString, typed);
        QFETCH(int, seconds);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, received);
        AimedWindow t;
        UdpPeer& server = t.server;
        Form1& w = t.w;
        w.show();
        QTest::keyClicks(w.controls().Rconpassword, QStringLiteral("secret"));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        QVERIFY(w.timer1().isActive());
        w.timer1().stop(); // the test ticks by hand
        // Works off the startup queries one by one. A pass sends one, waits until the server has
        // it, answers with an empty text and waits until the link has counted that answer. Without
        // the last wait the next tick could send the same query again and the counts would drift
        // apart.
        while (!w.queue().isEmpty()) {
            const qsizetype sent = server.received.size();
            w.Timer1_Timer();
            QVERIFY(server.waitForDatagrams(int(sent) + 1));
            server.replyText({});
            QTRY_COMPARE(w.link().datagramsReceived(), quint64(sent + 1));
        }
        // The last entry of the expected list is the follow-up command, so it is typed as the
        // second line and waits in the queue behind the one under test.
        for (const QString& line : {typed, received.last()}) {
            // Ctrl+A selects whatever the box still holds, so the typed line replaces it and is
            // not added to it.
            QTest::keyClick(w.controls().Text1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w.controls().Text1, line);
            QTest::keyClick(w.controls().Text1, Qt::Key_Return);
        }
        QCOMPARE(w.queue().entries(), (QStringList {typed, received.last()}));

        // Marks where the server's record stands now, so that the startup queries stay out of the
        // comparison at the end.
        const qsizetype first = server.received.size();
        // This call sends the command at second 0; the loop then plays seconds 1 to the given
        // number. For a row with 7 that makes eight calls in all.
        w.Timer1_Timer();
        for (int second = 1; second <= seconds; ++second)
            w.Timer1_Timer();
        // The count is taken before the reply goes out, so the wait below cannot be satisfied by
        // an answer from the startup phase.
        const quint64 handled = w.link().datagramsReceived();
        QVERIFY(server.waitForDatagrams(int(first) + 1));
        server.replyText(reply);
        QTRY_VERIFY(w.link().datagramsReceived() > handled);
        // The reply has taken the first command off the queue, so this tick sends the follow-up.
        w.Timer1_Timer();
        // The follow-up is the last datagram expected. Once it has arrived the list is complete,
        // and a repeat too many or too few shows in the comparison below.
        QTRY_VERIFY(server.commands(first).contains(received.last()));
        QCOMPARE(server.commands(first), received);
    }

    // Go adds its queries to whatever is waiting and does not clear the queue first, so two
    // presses leave eight entries.
    void goTwiceQueuesTheStartupQueriesTwice()
    {
        AimedWindow t;
        Form1& w = t.w;
        w.Command1_Click();
        w.Command1_Click();
        w.timer1().stop();
        const QStringList once {"sv_privateclients", "sv_maxclients", "sv_maplist", "status"};
        QCOMPARE(w.queue().entries(), once + once);
    }

    void stopPausesSendingButNotQueuing()
    {
        AimedWindow t;
        UdpPeer& server = t.server;
        Form1& w = t.w;
        w.Command1_Click();
        QTest::mouseClick(w.controls().Command2, Qt::LeftButton);
        QVERIFY(!w.timer1().isActive());
        // This text has no space before the colon, unlike "Status : Idle" at startup, so the two
        // literals can't stand in for each other.
        QCOMPARE(w.controls().Status->text(), QStringLiteral("Status: Idle"));
        w.AddToQueue(QStringLiteral("say \"x\""));
        // The four startup queries plus the one added after Stop.
        QCOMPARE(w.queue().size(), 5);
        QTest::qWait(1200); // a real second: the paused timer must not send
        QVERIFY(server.received.isEmpty());
        // A reply while paused does not drop the unsent head.
        server.reply(UdpPeer::header());
        // Gives the event loop time to read the reply; without it the size would be checked before
        // the datagram could have had an effect.
        QTest::qWait(100);
        QCOMPARE(w.queue().size(), 5);
    }

    // Message boxes are recorded here and not shown, so nobody has to press OK and Command1_Click
    // has already closed the window when it returns.
    void goWithoutAColonFailsAndClosesTheWindow()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        w.controls().Server->setText(QStringLiteral("127.0.0.1"));
        w.Command1_Click();
        QCOMPARE(messages.list(), QStringList {"There was an error connecting, check firewall and server info"});
        QVERIFY(!w.isVisible());
        QVERIFY(!w.timer1().isActive());
        QVERIFY(w.queue().isEmpty());
    }

    // The failure box holds the window until it is answered: Go pressed again underneath it would
    // start a link that OK then closes, or stack a second box.
    void goFailureBoxHoldsTheWindow()
    {
        // An empty sink turns the recording off, so that a real QMessageBox opens and its modality
        // can be tested.
        MessageBox::setTestSink({});
        // A failing check returns from the function at once. The guard puts the recording back on
        // that path too; otherwise later tests would open real boxes and wait for an answer.
        const auto restore
            = qScopeGuard([this] { MessageBox::setTestSink([this](const QString& m) { messages.append(m); }); });
        FakePlatform platform;
        QTemporaryDir dir;
        UdpPeer server;
        Form1 w(platform, dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A space stands where the colon belongs, which makes Go fail although the server is
        // really there.
        QTest::keyClicks(w.controls().Server, QStringLiteral("127.0.0.1 %1").arg(server.port()));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        // Counts only boxes that are visible, at any depth below the window, so one that was
        // closed but not yet deleted is left out.
        const auto boxes = [&w] {
            QList<QMessageBox*> open;
            for (QMessageBox* box : w.findChildren<QMessageBox*>())
                if (box->isVisible())
                    open << box;
            return open;
        };
        QTRY_COMPARE(boxes().size(), 1);
        QMessageBox* box = boxes().first();
        QCOMPARE(box->text(), QStringLiteral("There was an error connecting, check firewall and server info"));
        // Window modality is what keeps input from the window under the box until the box is
        // answered.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(w.isVisible());

        // The address fixed and Go pressed, through the window as the pointer reaches it.
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // The click below is aimed at the window and not at the button, so the button's centre has
        // to be given in the window's coordinates.
        const QPoint go = w.controls().Command1->mapTo(&w, w.controls().Command1->rect().center());
        // Sent to the QWindow, the click passes the check for a modal box as real input does. Sent
        // straight to the button it would skip that check, and the test would prove nothing.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, go);
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, go);
        QCOMPARE(boxes().size(), 1);
        QVERIFY(!w.timer1().isActive());
        QVERIFY(!w.link().isOpen());
        QVERIFY(w.queue().isEmpty());

        // Answering the box is what closes the window; up to here it had to stay visible.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(server.received.isEmpty());
    }

    // A name is aimed at its IPv4 address when it has one, where the server listens by default;
    // the resolver is a stub, so the machine's own hosts setup plays no part.
    void hostNameIsTriedOnIPv4First_data()
    {
        QTest::addColumn<QList<QHostAddress>>("addresses");
        QTest::addColumn<QHostAddress>("listening");
        const QHostAddress v4(QHostAddress::LocalHost);
        const QHostAddress v6(QHostAddress::LocalHostIPv6);
        // With IPv6 listed first, code that simply took the first address would fail. The next row
        // has the order turned round, and the last one has no IPv4 address to prefer.
        QTest::newRow("both kinds, IPv6 listed first") << QList<QHostAddress> {v6, v4} << v4;
        QTest::newRow("both kinds, IPv4 listed first") << QList<QHostAddress> {v4, v6} << v4;
        QTest::newRow("IPv6 only") << QList<QHostAddress> {v6} << v6;
    }
    void hostNameIsTriedOnIPv4First()
    {
        QFETCH(QList<QHostAddress>, addresses);
        QFETCH(QHostAddress, listening);
        // The peer listens on the expected address only, so a datagram that reaches it proves
        // which address was chosen.
        UdpPeer server(listening);
        if (!server.isBound())
            QSKIP("no loopback for this kind of address here");
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        QStringList asked;
        // The stub notes the name and answers on a later turn of the event loop. The callback is
        // copied into the timer's function because it outlives this call, and with context given
        // the timer drops it if that object is gone by then.
        w.link().setHostLookup([&](const QString& name, QObject* context, auto done) {
            asked << name;
            // Answers arrive later, as the system's resolver's do.
            QTimer::singleShot(0, context, [done, addresses] { done(addresses); });
        });
        QTest::keyClicks(w.controls().Server, QStringLiteral("gameserver.test:%1").arg(server.port()));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        w.timer1().stop(); // the test ticks by hand
        // Go waits for the stored rcon password, which comes once the event loop runs.
        QTRY_COMPARE(asked, QStringList {"gameserver.test"});
        // The lookup is answered later, so the test waits until the link has a local port before
        // it ticks.
        QTRY_VERIFY(w.link().localPort() != 0);
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(1));
        QVERIFY(server.received.first().endsWith(" sv_privateclients"));
        server.replyText("\"sv_privateClients\" is:\"2\"\n");
        QTRY_COMPARE(w.link().datagramsReceived(), quint64(1));
        // An address that was tried and failed on the way would have left a connection error here.
        QVERIFY(messages.isEmpty());
    }

    // A numeric address, IPv6 too, is used as it is: no lookup.
    void numericAddressesNeedNoLookup_data()
    {
        QTest::addColumn<QHostAddress>("address");
        QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6);
    }
    void numericAddressesNeedNoLookup()
    {
        QFETCH(QHostAddress, address);
        UdpPeer server(address);
        if (!server.isBound())
            QSKIP("no loopback for this kind of address here");
        RconLink link;
        int lookups = 0;
        // The stub only counts and never calls back, so a link that asked for a lookup would get
        // no address from it.
        link.setHostLookup([&lookups](const QString&, QObject*, auto) { ++lookups; });
        QVERIFY(link.connectTo(address.toString(), server.port(), nullptr));
        // QTRY_VERIFY can evaluate its expression more than once, so "ping" may be sent several
        // times. The checks below therefore look at the first datagram and not at how many there
        // are.
        QTRY_VERIFY(link.send("ping"));
        QVERIFY(server.waitForDatagrams(1));
        QCOMPARE(server.received.first(), QByteArray("ping"));
        QCOMPARE(lookups, 0);
    }

    void hostNameWithoutAddressIsAConnectionError()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        // The lookup succeeds in answering but hands over an empty list, which is how a name
        // without an address looks to the link.
        w.link().setHostLookup(
            [](const QString&, QObject* context, auto done) { QTimer::singleShot(0, context, [done] { done({}); }); });
        QTest::keyClicks(w.controls().Server, QStringLiteral("nowhere.test:12203"));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        QTRY_COMPARE(messages.size(), 1);
        // Only the start is compared, because the rest of the message may vary.
        QVERIFY(messages.first().startsWith(QStringLiteral("Can't connect to server.\r\n")));
        QVERIFY(!w.link().isOpen());
    }

    void passwordBoxesShowAStarForEveryCharacter()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        for (const char* name : {"Rconpassword", "password", "sv_privatepassword", "MatchPassword"}) {
            auto* box = w.findChild<QLineEdit*>(name);
            QTest::keyClicks(box, QStringLiteral("se cr"));
            // Five characters, the space among them, give five stars. The star has to be set by
            // the program, as Qt otherwise takes the password character from the style.
            QCOMPARE(box->displayText(), QStringLiteral("*****"));
            // Only the display is masked; the text that gets sent stays as typed.
            QCOMPARE(box->text(), QStringLiteral("se cr"));
        }
    }

    void goWithABadPortFails()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        // The colon is there this time, so the failure has to come from the port, which is no
        // number.
        w.controls().Server->setText(QStringLiteral("127.0.0.1:notaport"));
        w.Command1_Click();
        QCOMPARE(messages.size(), 1);
        QVERIFY(!w.isVisible());
    }

    void closedPortShowsOneErrorAndLaterRepliesStillArrive()
    {
        // Find a port nobody listens on, by binding and releasing it.
        quint16 port = 0;
        {
            // The probe is destroyed at the closing brace, which frees its port; only the number
            // is kept.
            UdpPeer probe;
            port = probe.port();
        }
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        w.Command1_Click();
        w.timer1().stop();
        // The datagram itself leaves without trouble. The system reports the closed port
        // afterwards, so the error arrives through the event loop and is waited for below.
        w.Timer1_Timer();
        // Abort leaves the test at the failing check, since what follows depends on the error
        // having been seen.
        if (keldrin::test::runningUnderWine())
            QEXPECT_FAIL("",
                         "Wine reports no ICMP port unreachable on a UDP socket; Windows does (WSAECONNRESET, with "
                         "SIO_UDP_CONNRESET on, as Qt sets it)",
                         Abort);
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("Can't connect to server.\r\n")));
        QVERIFY(!w.link().isOpen());
        // Sends while the socket is closed do nothing and never end the program.
        w.Timer1_Timer();
        w.Timer1_Timer();
        // Two more ticks on the closed link must not add a second message to the first.
        QCOMPARE(messages.size(), 1);

        // Go again, this time with a peer on the port that was closed.
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, port));
        // After an error the same window must be usable again: Go opens the link anew, to the same
        // port, which now has a listener.
        w.Command1_Click();
        w.timer1().stop();
        w.Timer1_Timer();
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QNetworkDatagram d = peer.receiveDatagram();
        // The answer goes to the address and port the datagram came from. senderPort() returns an
        // int, hence the cast.
        peer.writeDatagram(UdpPeer::header() + "ok\n", d.senderAddress(), quint16(d.senderPort()));
        QTRY_COMPARE(w.link().datagramsReceived(), quint64(1));
    }

    // Uses the link without a window. Nothing here closes it when the error is reported, so it has
    // to stay usable for sending and receiving by itself.
    void receiveTrap()
    {
        // A send to a closed port, then the peer starts: its replies must still be heard.
        quint16 port = 0;
        {
            UdpPeer probe;
            port = probe.port();
        }
        RconLink link;
        QList<QByteArray> got;
        int errors = 0;
        connect(&link, &RconLink::datagramReceived, this, [&](const QByteArray& d) { got << d; });
        connect(&link, &RconLink::errorOccurred, this, [&] { ++errors; });
        QVERIFY(link.connectTo(QStringLiteral("127.0.0.1"), port, nullptr));
        QTRY_VERIFY(link.send("first"));
        if (keldrin::test::runningUnderWine())
            QEXPECT_FAIL("",
                         "Wine reports no ICMP port unreachable on a UDP socket; Windows does (WSAECONNRESET, with "
                         "SIO_UDP_CONNRESET on, as Qt sets it)",
                         Abort);
        // More than one error may come, as the macro above can send "first" repeatedly, so the
        // test asks for at least one.
        QTRY_VERIFY(errors > 0);
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, port));
        QVERIFY(link.send("second"));
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QNetworkDatagram d = peer.receiveDatagram();
        // "first" was sent before this socket was bound, so "second" is the earliest datagram it
        // can hold.
        QCOMPARE(d.data(), QByteArray("second"));
        peer.writeDatagram("reply", d.senderAddress(), quint16(d.senderPort()));
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first(), QByteArray("reply"));
    }

    void slowRepliesAndFloodsAreReadWhole()
    {
        // A reply that takes the window long, or more datagrams than one batch, ends a batch early;
        // the rest is read after the event loop had its turn. Nothing may be lost, and nothing taken
        // for a socket error on the way.
        UdpPeer server;
        RconLink link;
        QList<QByteArray> got;
        QStringList errors;
        // The handler holds this by reference, so clearing it later makes the same handler fast
        // for the flood part.
        bool slow = true;
        connect(&link, &RconLink::datagramReceived, this, [&](const QByteArray& d) {
            got << d;
            if (slow)
                QThread::msleep(20);
        });
        connect(&link, &RconLink::errorOccurred, this, [&](const QString& e) { errors << e; });
        QVERIFY(link.connectTo(QStringLiteral("127.0.0.1"), server.port(), nullptr));
        QTRY_VERIFY(link.send("hello"));
        QVERIFY(server.waitForDatagrams(1));
        QList<QByteArray> sent;
        // One at a time, each sent as soon as the last was handled, as a server answers the queue.
        for (int i = 0; i < 10; ++i) {
            sent << "slow " + QByteArray::number(i);
            server.reply(sent.last());
            QTRY_COMPARE(got.size(), sent.size());
        }
        slow = false;
        // Three rounds of 100 with a wait after each. UDP drops datagrams when the receive buffer
        // is full, and the wait keeps the number in flight at 100 or fewer, so a loss would be the
        // link's doing.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 100; ++i) {
                // Numbers run on across the rounds: round 2 with i at 5 gives "flood 205". A
                // datagram that is lost, doubled or out of order can thus be told by its text.
                sent << "flood " + QByteArray::number(round * 100 + i);
                server.reply(sent.last());
            }
            QTRY_COMPARE(got.size(), sent.size());
        }
        // Compares all 310 datagrams, ten slow and 300 flooded, in content and order.
        QCOMPARE(got, sent);
        QCOMPARE(errors, QStringList());
        QVERIFY(link.isOpen());
    }

    void datagramsFromAnotherSourceAreNotHandled_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("serverPort");
        QTest::newRow("same address, another port") << QStringLiteral("127.0.0.1") << false;
        // The same port number can be bound twice because the addresses differ. This row catches a
        // link that compares ports only, as the row before it catches one that compares addresses
        // only.
        QTest::newRow("another address, the server's port number") << QStringLiteral("127.0.0.2") << true;
        QTest::newRow("another address, another port") << QStringLiteral("127.0.0.3") << false;
    }
    void datagramsFromAnotherSourceAreNotHandled()
    {
        QFETCH(QString, address);
        QFETCH(bool, serverPort);
        AimedWindow t;
        UdpPeer& server = t.server;
        Form1& w = t.w;
        w.Command1_Click();
        w.timer1().stop();
        // One tick sends the first query, so the link has a local port for the intruder to aim at
        // and a server from which it expects an answer.
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(1));
        // The server stays silent while another socket aims replies straight at Keldrin's port: a
        // cvar answer, a status table and a user-information dump.
        QUdpSocket other;
        if (keldrin::test::runningUnderWine() && address != QStringLiteral("127.0.0.1"))
            QSKIP("Wine binds no loopback address but 127.0.0.1; Windows binds all of 127.0.0.0/8");
        QVERIFY(other.bind(QHostAddress(address), serverPort ? server.port() : 0));
        // Three kinds of reply, 50 of each, make 150 datagrams that would change the queue or the
        // state if they were accepted.
        for (const QByteArray& text : {QByteArray("\"sv_maxclients\" is:\"8\"\n"), QByteArray("map: dm/x\n\n"),
                                       QByteArray("userinfo\n--------\n")}) {
            for (int i = 0; i < 50; ++i)
                other.writeDatagram(UdpPeer::header() + text, QHostAddress::LocalHost, w.link().localPort());
        }
        QTest::qWait(200);
        // Ticks go on resending the head, one datagram each, and never hear the intruder.
        w.Timer1_Timer();
        w.Timer1_Timer();
        QVERIFY(server.waitForDatagrams(3));
        // One datagram from before the flood and two from the ticks after it.
        QCOMPARE(server.received.size(), 3);
        QCOMPARE(w.link().datagramsReceived(), quint64(0));
        QCOMPARE(w.queue().size(), 4);
        // Held against a freshly made WindowState, so the test doesn't need to repeat the default
        // value.
        QCOMPARE(w.state().maxClients, WindowState().maxClients);
        QCOMPARE(messages.list(), QStringList());
        server.replyText("ok\n");
        QTRY_COMPARE(w.link().datagramsReceived(), quint64(1));
        QCOMPARE(w.queue().size(), 3);
        // Time for stragglers: none of the 150 may be counted late, after the server's own reply
        // has been accepted.
        QTest::qWait(100);
        QCOMPARE(w.link().datagramsReceived(), quint64(1));
    }

    // The password as typed, through the keyboard layout, goes out in the system's ANSI code page
    // after the four 0xFF bytes, which no code page may touch. Rows run where their code page is the
    // system's (scripts/windows runs this test under several).
    void typedPasswordGoesOutInTheCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("quoted");
        // The typed text is given as UTF-8 and the expected bytes in the code page: the two bytes
        // C3 A4 become the single byte E4, and C3 B6 becomes F6.
        QTest::newRow("1252: Western letters")
            << 1252 << QString::fromUtf8("p\xC3\xA4ssw\xC3\xB6rd") << QByteArray("\"p\xE4ssw\xF6rd\"");
        QTest::newRow("1251: Cyrillic letters")
            << 1251 << QString::fromUtf8("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C")
            << QByteArray("\"\xEF\xE0\xF0\xEE\xEB\xFC\"");
        // The literals are split before the d because it is a hex digit: written in one piece,
        // \xB3d would be read as one escape.
        QTest::newRow("1250: Polish letters") << 1250
                                              << QString::fromUtf8("\xC5\x81\xC3\xB3"
                                                                   "d\xC5\xBA")
                                              << QByteArray("\"\xA3\xF3"
                                                            "d\x9F\"");
    }
    void typedPasswordGoesOutInTheCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QString, typed);
        QFETCH(QByteArray, quoted);
        // Only a row written for the machine's own code page can pass, so the others are skipped
        // and not failed.
        if (codePage != keldrin::test::activeAnsiCodePage())
            QSKIP("written for another ANSI code page");
        AimedWindow t;
        t.w.show();
        QLineEdit* box = t.w.findChild<QLineEdit*>("Rconpassword");
        QTest::mouseClick(box, Qt::LeftButton);
        for (const QChar c : typed) {
            // What a keyboard layout delivers for a letter with no key code of its own.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QApplication::sendEvent(box, &release);
        }
        // Checks the typing first, so a fault in the key events isn't mistaken for one in the
        // encoding.
        QCOMPARE(box->text(), typed);
        QTest::mouseClick(t.w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        t.w.timer1().stop();
        t.w.Timer1_Timer();
        QVERIFY(t.server.waitForDatagrams(1));
        const QByteArray d = t.server.received.first();
        QCOMPARE(d.left(10), QByteArray("\xFF\xFF\xFF\xFF\x02rcon ", 10));
        // One byte more than the quoted password is compared, to see that the space before the
        // command follows the closing quote directly. For the 1252 row that is 10 bytes and the
        // space, 11 in all.
        QCOMPARE(d.mid(10, quoted.size() + 1), quoted + ' ');
    }

    void queueShowsPasswordsMasked()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        // Go isn't needed for this: the entry appears in the list as soon as it is queued.
        w.AddToQueue(QStringLiteral("password abcde"));
        const QModelIndex i = w.controls().Queue->model()->index(0, 0);
        // The command word stays readable and the five letters of the password turn into five
        // stars. This is the text the list displays.
        QCOMPARE(i.data().toString(), QStringLiteral("password *****"));
    }
};

// Creates the QApplication that widgets need and runs the test slots in the order they are
// declared. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestForm1Link)
#include "tst_form1_link.moc"
