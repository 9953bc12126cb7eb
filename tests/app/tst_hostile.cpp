// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hostile and broken peers against the real window: a flood from the server, replies built to hurt
// (huge slot counts, huge tables, long names, every byte value), and a server that goes silent, goes
// away and comes back. Each test prints its figures (qInfo "FIGURES ...") for docs/RELIABILITY.md.
#include "CostGrowth.h"
#include "Form1.h"
#include "MessageBox.h"
#include "UdpPeer.h"
#include "link/RconLink.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace keldrin;
using keldrin::test::UdpPeer;

// A row's datagrams at a given number of quarters of their size.
using Datagrams = std::function<QList<QByteArray>(int quarters)>;
Q_DECLARE_METATYPE(Datagrams)

namespace {

QByteArray header()
{
    return UdpPeer::header();
}

QByteArray statusRow(int slot, int ping, const QByteArray& name)
{
    char head[64];
    std::snprintf(head, sizeof head, "%3d %5d %4d ", slot, 0, ping);
    QByteArray padded = name + ' ';
    while (padded.size() < 16)
        padded.append(' ');
    char tail[96];
    std::snprintf(
        tail, sizeof tail, "%7u %-21s %5d %5d\n", 50u,
        QByteArray("10.0." + QByteArray::number(slot / 250) + '.' + QByteArray::number(slot % 250 + 1) + ":12203")
            .constData(),
        slot, 25000);
    return QByteArray(head) + padded + QByteArray(tail);
}

/// A status reply of rows players, each name made by nameOf(slot).
QByteArray statusTable(int rows, const std::function<QByteArray(int)>& nameOf)
{
    QByteArray out = header()
        + "map: obj/obj_team2\n"
          "num score ping name            lastmsg address               qport rate  \n"
          "--- ----- ---- --------------- ------- --------------------- ----- ----- \n";
    for (int slot = 0; slot < rows; ++slot)
        out += statusRow(slot, 40 + slot % 60, nameOf(slot));
    return out + '\n';
}

QByteArray userInfo(int n)
{
    return header() + "userinfo\n--------\nip                   : 10.0.0." + QByteArray::number(n % 250)
        + ":12203\nname                 : Player" + QByteArray::number(n)
        + "\nrate                 : 25000\nsnaps                : 20\n";
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

/// The largest datagram UDP carries, full of every byte value after the header.
QByteArray largest(quint32 seed)
{
    return header() + randomBytes(65507 - 11, seed);
}

qint64 procStatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 cpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

/// The game server as a plain socket of its own, so that a thread can flood from it while the
/// window's event loop runs undisturbed in the main thread.
class RawServer
{
public:
    RawServer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        int big = 4 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    }
    ~RawServer() { ::close(m_fd); }
    quint16 port() const { return m_port; }

    /// Waits for a request and keeps its sender as the peer to answer; false on timeout.
    bool waitForRequest(int timeoutMs)
    {
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return false;
        readRequests();
        return m_haveClient;
    }
    /// Reads every request that is waiting, without blocking; returns how many.
    int readRequests()
    {
        int n = 0;
        char buf[2048];
        for (;;) {
            socklen_t len = sizeof m_client;
            if (::recvfrom(m_fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&m_client), &len) < 0)
                return n;
            m_haveClient = true;
            ++n;
        }
    }
    bool send(const QByteArray& d)
    {
        return ::sendto(m_fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr*>(&m_client),
                        sizeof m_client)
            == d.size();
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    sockaddr_in m_client {};
    bool m_haveClient = false;
};

/// Arrival times of the datagrams Keldrin sends to one port, as the server would see them.
class ArrivalLog
{
public:
    explicit ArrivalLog(quint16 port = 0) { bind(port); }
    bool bind(quint16 port)
    {
        m_socket = std::make_unique<QUdpSocket>();
        QObject::connect(m_socket.get(), &QUdpSocket::readyRead, [this] {
            while (m_socket->hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket->receiveDatagram();
                times << clock.elapsed();
                data << d.data();
                m_from = d;
            }
        });
        return m_socket->bind(QHostAddress::LocalHost, port);
    }
    void close() { m_socket.reset(); }
    quint16 port() const { return m_socket->localPort(); }
    void reply(const QByteArray& d)
    {
        m_socket->writeDatagram(d, m_from.senderAddress(), quint16(m_from.senderPort()));
    }
    void clear()
    {
        times.clear();
        data.clear();
    }
    /// The shortest time between two arrivals; -1 with fewer than two.
    qint64 shortestGap() const
    {
        qint64 gap = -1;
        for (qsizetype i = 1; i < times.size(); ++i)
            gap = gap < 0 ? times[i] - times[i - 1] : std::min(gap, times[i] - times[i - 1]);
        return gap;
    }
    QElapsedTimer clock;
    QList<qint64> times;
    QList<QByteArray> data;

private:
    std::unique_ptr<QUdpSocket> m_socket;
    QNetworkDatagram m_from;
};

/// Records the longest time between two events of a fast timer: how long the event loop was held.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            longestGap = std::max(longestGap, now - m_last);
            m_last = now;
            ++ticks;
            if (ticks % 20 == 0)
                peakRssKb = std::max(peakRssKb, procStatusKb("VmRSS:"));
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        longestGap = 0;
        ticks = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestGap = 0;
    qint64 ticks = 0;
    qint64 peakRssKb = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

/// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Counts the events the application delivers while it lives.
class EventCounter : public QObject
{
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    int events = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++events;
        return false;
    }
};

void goTo(Form1& w, quint16 port)
{
    w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    w.controls().Rconpassword->setText(QStringLiteral("pw"));
    w.Command1_Click();
}

QtMessageHandler previousHandler = nullptr;

// The offscreen platform cannot raise a box or pass size hints; a flood of boxes would bury the
// figures under its complaints.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    previousHandler(type, context, message);
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

    QStringList messages;

private Q_SLOTS:
    void initTestCase() { previousHandler = qInstallMessageHandler(quietOffscreen); }
    void cleanup() { MessageBox::setTestSink({}); }

    // 2,000 replies a second for ten seconds from the connected server: status tables of 64 players,
    // user-information dumps and 65,507-byte datagrams of every byte value. The real message boxes
    // are used (no test sink), as a user would see them.
    void floodFromTheServer()
    {
        constexpr int kRate = 2000;
        constexpr int kSeconds = 10;
        RawServer server;
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        goTo(w, server.port());
        w.timer1().stop();
        w.Timer1_Timer();
        QVERIFY(server.waitForRequest(5000));
        server.send(header() + "\"sv_maxclients\" is:\"64\" default:\"20\"\n");
        QTRY_COMPARE(w.state().maxClients, qint16(64));
        w.timer1().start(); // the real one-second tick runs through the flood

        quint64 handled = 0;
        connect(&w.link(), &RconLink::datagramReceived, this, [&] { ++handled; });
        int ticks = 0;
        connect(&w.timer1(), &QTimer::timeout, this, [&] { ++ticks; });
        PaintCounter consolePaints(w.controls().Main->viewport());
        const quint64 receivedBefore = w.link().datagramsReceived();
        const QList<QByteArray> kinds = {
            statusTable(64, [](int slot) { return "Player" + QByteArray::number(slot); }),
            userInfo(1),
            largest(1),
            statusTable(64, [](int slot) { return randomBytes(12, quint32(slot)).replace('\n', 'x'); }),
            userInfo(2),
            largest(2),
        };

        std::atomic<int> sent {0};
        std::atomic<int> requestsDuringFlood {0};
        std::atomic<bool> done {false};
        QElapsedTimer floodClock;
        const qint64 rssBefore = procStatusKb("VmRSS:");
        LoopWatch watch;
        watch.start();
        const qint64 cpuBefore = cpuMs();
        floodClock.start();
        std::thread sender([&] {
            using clock = std::chrono::steady_clock;
            const auto start = clock::now();
            // Batches of 20 every 10 ms: 2,000 a second.
            for (int batch = 0; batch < kRate * kSeconds / 20; ++batch) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * batch));
                for (int i = 0; i < 20; ++i) {
                    const int n = batch * 20 + i;
                    if (server.send(kinds[n % kinds.size()]))
                        ++sent;
                }
                requestsDuringFlood += server.readRequests();
            }
            done = true;
        });
        while (!done)
            QTest::qWait(50);
        sender.join();
        const qint64 floodMs = floodClock.elapsed();
        const qint64 gapDuringFlood = watch.longestGap;
        const int ticksDuringFlood = ticks;
        const int paintsDuringFlood = consolePaints.paints;

        // Idle again: nothing left to handle. How soon is a figure; that it comes at all is the check.
        QElapsedTimer drain;
        drain.start();
        quint64 last = w.link().datagramsReceived();
        qint64 lastChange = 0;
        bool idle = false;
        while (!idle && drain.elapsed() < 30000) {
            QTest::qWait(50);
            if (w.link().datagramsReceived() != last) {
                last = w.link().datagramsReceived();
                lastChange = drain.elapsed();
            }
            idle = drain.elapsed() - lastChange >= 300;
        }
        const qint64 idleAfterMs = lastChange;
        watch.stop();
        // Idle means asleep: half a second delivers a tick and what it paints, not a stream of events
        // from a socket or a timer that keeps firing. A busy machine only makes that count smaller.
        EventCounter idleEvents;
        const qint64 cpuIdle0 = cpuMs();
        QTest::qWait(500);
        const qint64 cpuIdleMs = cpuMs() - cpuIdle0;
        const int eventsIdle = idleEvents.events;
        const qint64 cpuFlood = cpuIdle0 - cpuBefore;
        const quint64 received = w.link().datagramsReceived() - receivedBefore;

        qInfo("FIGURES flood: sent=%d received=%llu handled=%llu seconds=%.1f longestLoopGapMs=%lld "
              "loopTicks=%lld rssBeforeKb=%lld peakRssKb=%lld vmHwmKb=%lld consoleChars=%lld "
              "shownConsoleChars=%d queue=%lld requestsDuringFlood=%d lastHandledAfterFloodMs=%lld "
              "cpuFloodMs=%lld cpuIdle500Ms=%lld eventsIdle500Ms=%d timer1Ticks=%d consoleRepaints=%d",
              sent.load(), (unsigned long long)received, (unsigned long long)handled, double(floodMs) / 1000,
              gapDuringFlood, watch.ticks, rssBefore, watch.peakRssKb, procStatusKb("VmHWM:"),
              qint64(w.replyIntake().console().text().size()), w.controls().Main->document()->characterCount(),
              qint64(w.queue().size()), requestsDuringFlood.load(), idleAfterMs, cpuFlood, cpuIdleMs, eventsIdle, ticksDuringFlood,
              paintsDuringFlood);

        QCOMPARE(sent.load(), kRate * kSeconds);
        QCOMPARE(handled, received);
        QVERIFY2(received > 0, "nothing of the flood arrived");
        QVERIFY(w.replyIntake().console().text().size() <= ConsoleBuffer::kLimit);
        QVERIFY(w.controls().Main->document()->characterCount() <= ConsoleBuffer::kLimit + 1);
        // Memory that grows with the flood would pass any machine's budget; the loop's longest gap, the
        // time to idle and the processor time are figures for the benchmarks, not checks.
        QVERIFY2(watch.peakRssKb - rssBefore < 200 * 1024, qPrintable(QString::number(watch.peakRssKb)));
        QVERIFY2(idle, "datagrams still handled 30 s after the flood");
        QVERIFY2(eventsIdle < 500, qPrintable(QString::number(eventsIdle)));
        // The tick and the console's painting are not starved for the flood's ten seconds, and the
        // window's own sending stays at one datagram a tick at most.
        QVERIFY2(ticksDuringFlood >= 2, qPrintable(QString::number(ticksDuringFlood)));
        QVERIFY2(paintsDuringFlood >= 2, qPrintable(QString::number(paintsDuringFlood)));
        QVERIFY2(requestsDuringFlood <= ticksDuringFlood + 1, qPrintable(QString::number(requestsDuringFlood.load())));
        QCOMPARE(w.replyIntake().players().size(), 64);
        w.timer1().stop();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &w)
                top->close();
        }
    }

    // A burst larger than one batch is read completely, in order, over several turns of the loop.
    void burstIsReadCompletelyInOrder()
    {
        RawServer server;
        RconLink link;
        QList<QByteArray> got;
        connect(&link, &RconLink::datagramReceived, this, [&](const QByteArray& d) { got << d; });
        QVERIFY(link.connectTo(QStringLiteral("127.0.0.1"), server.port(), nullptr));
        QTRY_VERIFY(link.send("hello"));
        QVERIFY(server.waitForRequest(5000));
        // Within what the receive buffer holds (about 250 small datagrams by default), six batches.
        constexpr int kBurst = 200;
        for (int i = 0; i < kBurst; ++i)
            QVERIFY(server.send(QByteArray::number(i)));
        QTRY_COMPARE(got.size(), kBurst);
        for (int i = 0; i < kBurst; ++i)
            QCOMPARE(got.at(i), QByteArray::number(i));
    }

    // Replies no real server sends, handled without a crash at a cost that grows linearly with their
    // size (the same replies at a quarter of their size cost about a quarter); the window still takes
    // an ordinary reply afterwards. The time each takes is measured by the benchmarks (bench/app).
    void pathologicalReplies_data()
    {
        // What the window is told first, not counted; then the datagrams of the row at a number of
        // quarters of their size, 4 being the row itself.
        QTest::addColumn<QList<QByteArray>>("setup");
        QTest::addColumn<Datagrams>("datagrams");
        const QList<QByteArray> slots32767 {header() + "\"sv_maxclients\" is:\"32767\" default:\"20\"\n"};
        const QList<QByteArray> slots64 {header() + "\"sv_maxclients\" is:\"64\"\n"};
        const auto named = [](int s) { return "P" + QByteArray::number(s); };
        QTest::newRow("sv_maxclients 32767 then 64 players") << QList<QByteArray> {} << Datagrams([=](int quarters) {
            const QByteArray count = QByteArray::number(8192 * quarters - 1);
            return QList<QByteArray> {header() + "\"sv_maxclients\" is:\"" + count + "\" default:\"20\"\n",
                                      statusTable(64, named)};
        });
        QTest::newRow("status table of 10,000 lines (one call, beyond one datagram)")
            << slots32767 << Datagrams([=](int quarters) { return QList {statusTable(2500 * quarters, named)}; });
        QTest::newRow("status table of 10,000 empty lines in one datagram")
            << slots32767 << Datagrams([](int quarters) {
                   return QList {header() + "map: x\n" + QByteArray(2500 * quarters, '\n')};
               });
        QTest::newRow("names of 1,000 characters") << slots64 << Datagrams([](int quarters) {
            return QList {statusTable(60, [=](int s) { return QByteArray(250 * quarters, char('A' + s % 26)); })};
        });
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte.append(char(b));
        QTest::newRow("bytes 0x00-0xFF in names") << slots64 << Datagrams([=](int quarters) {
            return QList {statusTable(16 * quarters, [&](int s) { return everyByte.mid(s * 4, 4 + s % 3); })};
        });
        QTest::newRow("bytes 0x00-0xFF in a cvar reply, userinfo and the map list")
            << QList<QByteArray> {} << Datagrams([=](int quarters) {
                   const QByteArray bytes = everyByte.left(64 * quarters);
                   return QList<QByteArray> {header() + "\"sv_maxclients\" is:\"" + bytes + "\"\n",
                                             header() + "\"sv_maplist\" is:\"" + bytes + ' ' + bytes + "\"\n",
                                             header() + "userinfo\n" + bytes + bytes, header() + bytes};
               });
        QTest::newRow("random datagrams up to 65,507 bytes") << QList<QByteArray> {} << Datagrams([](int quarters) {
            QList<QByteArray> randoms;
            for (quint32 seed = 1; seed <= 20; ++seed)
                randoms << randomBytes(int(1 + seed * 3271 % 65507) * quarters / 4, seed);
            randoms << largest(99).left(11 + (65507 - 11) * quarters / 4)
                    << header() + "map:" + randomBytes(15000 * quarters, 7);
            return randoms;
        });
        QTest::newRow("empty and short datagrams") << QList<QByteArray> {} << Datagrams([](int) {
            return QList<QByteArray> {QByteArray(), QByteArray("\xFF"), header().left(10), header(), header() + '"'};
        });
    }
    void pathologicalReplies()
    {
        QFETCH(QList<QByteArray>, setup);
        QFETCH(Datagrams, datagrams);
        MessageBox::setTestSink([this](const QString& m) { messages << m; });
        FakePlatform platform;
        QTemporaryDir dir;
        const QList<QByteArray> full = datagrams(4);
        const QList<QByteArray> quarter = datagrams(1);
        std::optional<Form1> w;
        const auto handle = [&w](const QList<QByteArray>& replies) {
            for (const QByteArray& d : replies) {
                w->Winsock1_DataArrival(d);
                QCoreApplication::processEvents(); // the repaint that follows belongs to the handling
            }
        };
        // Every size in a window of its own, told the setup first.
        const auto freshWindow = [&](int) {
            w.reset();
            w.emplace(platform, dir.path());
            w->show();
            handle(setup);
        };
        const auto bytes = [](const QList<QByteArray>& replies) {
            return std::accumulate(replies.begin(), replies.end(), qint64(0),
                                   [](qint64 sum, const QByteArray& d) { return sum + d.size(); });
        };
        const test::Growth growth
            = test::fourfoldGrowth([&](int quarters) { handle(quarters == 1 ? quarter : full); }, 1, 3, freshWindow);
        qInfo("FIGURES pathological '%s': datagrams=%lld bytes=%lld players=%lld quarterCost=%lld fullCost=%lld "
              "ratio=%.2f",
              QTest::currentDataTag(), qint64(setup.size() + full.size()), bytes(setup) + bytes(full),
              qint64(w->replyIntake().players().size()), growth.small, growth.large, growth.ratio());
        QVERIFY2(growth.ratio() <= test::kLinearAtMost, qPrintable(growth.describe(1)));

        // Checked one reply at a time: the console stays within its cap.
        freshWindow(4);
        for (const QByteArray& d : full) {
            handle({d});
            QVERIFY(w->replyIntake().console().text().size() <= ConsoleBuffer::kLimit);
        }
        // Still working: an ordinary reply is understood.
        w->Winsock1_DataArrival(header() + "\"sv_privateClients\" is:\"3\"\n");
        QCOMPARE(w->state().privateClients, qint16(3));
    }

    // The real one-second tick against a server that never answers, then goes away (its port closes)
    // and comes back: one datagram a second at most, never a burst, one error box, and after Go the
    // traffic resumes at one a second.
    void silentServerThenGoneThenBack()
    {
        MessageBox::setTestSink([this](const QString& m) { messages << m; });
        messages.clear();
        ArrivalLog server;
        server.clock.start();
        const quint16 port = server.port();
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        goTo(w, port);

        // Silent: the head goes out again each second.
        QTest::qWait(4500);
        const qsizetype silentCount = server.times.size();
        const qint64 silentGap = server.shortestGap();
        QVERIFY2(silentCount >= 3 && silentCount <= 5, qPrintable(QString::number(silentCount)));
        QVERIFY2(silentGap >= 700, qPrintable(QString::number(silentGap)));
        for (const QByteArray& d : std::as_const(server.data))
            QVERIFY(d.endsWith(" sv_privateclients"));

        // Gone: the next send meets a closed port; one box, the socket closed, nothing more sent.
        server.close();
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 3000);
        QVERIFY(!w.link().isOpen());
        QVERIFY(server.bind(port));
        server.clear();
        QTest::qWait(2500);
        const qsizetype whileClosed = server.times.size();
        QCOMPARE(whileClosed, 0);
        QCOMPARE(messages.size(), 1);

        // Back, and Go pressed: one a second again, and replies are heard.
        w.Command1_Click();
        QTest::qWait(3500);
        const qsizetype backCount = server.times.size();
        const qint64 backGap = server.shortestGap();
        QVERIFY2(backCount >= 2 && backCount <= 4, qPrintable(QString::number(backCount)));
        QVERIFY2(backGap >= 700, qPrintable(QString::number(backGap)));
        const qsizetype queueBefore = w.queue().size();
        server.reply(header() + "\"sv_privateClients\" is:\"2\"\n");
        QTRY_COMPARE(w.queue().size(), queueBefore - 1);
        QCOMPARE(messages.size(), 1);
        qInfo("FIGURES silent/gone/back: silentSeconds=4.5 sentWhileSilent=%lld shortestGapMs=%lld "
              "errorBoxes=%lld sentWhileClosed=%lld backSeconds=3.5 sentAfterGo=%lld shortestGapAfterGoMs=%lld",
              qint64(silentCount), silentGap, qint64(messages.size()), qint64(whileClosed), qint64(backCount), backGap);
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
