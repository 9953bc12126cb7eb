// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "link/Scheduler.h"
#include "link/SendQueue.h"

#include <QTest>
#include <limits>

using namespace keldrin;

namespace {

// Drives the tick as the window does, recording what went out on each tick.
struct Harness
{
    // State and queue live across ticks, so a test can preset a counter, tick, and read both
    // afterwards.
    WindowState st;
    SendQueue queue;
    QStringList rotatorLines;
    // Minutes as text, the form the scheduler takes; "1" puts the rotator's limit at 60 counts.
    QString delay = QStringLiteral("1");
    QList<QPair<int, QString>> sent; // tick number, command
    int ticks = 0;
    TickDisplay last;

    // The callback is the only sender. It copies the head before marking it sent, and marking does
    // not remove it: the entry stays at the front until answer() is called, so a tick without an
    // answer sends it again.
    void tick()
    {
        ++ticks;
        RotatorSource r {int(rotatorLines.size()), [this](int i) { return rotatorLines.at(i); }, delay};
        last = schedulerTick(st, queue, r, [this] {
            if (const QString* h = queue.head()) {
                sent.append({ticks, *h});
                queue.markHeadSent();
            }
        });
    }
    // The server answers whatever was sent, as a reply datagram would.
    void answer() { queue.RemoveFirst(); }
    // Zeroes only the status and requery counters, so that the tick numbers in the tests count
    // from a known start. The rotator's counter is left alone; tests that need a certain value set
    // it themselves.
    void go()
    {
        st.statusTicks = 0;
        st.requeryTicks = 0;
    }
};

} // namespace

// Each test builds its own state, so none depends on the order in which Qt Test runs the slots.
class TestScheduler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rotatorLineIntoEmptyQueueIsSentInTheSameTick()
    {
        Harness h;
        h.go();
        h.rotatorLines = {QStringLiteral("hello")};
        h.delay = QStringLiteral("0");
        // Delay 0 makes the line due at once. It must be queued before the callback runs, or this
        // tick would find an empty queue and send nothing.
        h.tick();
        QCOMPARE(h.sent.size(), 1);
        QCOMPARE(h.sent.first().second, QStringLiteral("say \"hello\""));
    }

    void statusOnThe11thTickThenEveryTenth()
    {
        Harness h;
        h.go();
        QList<int> statusTicks;
        for (int i = 0; i < 40; ++i) {
            // The answer at the end of each pass empties the queue, so growth during a tick can
            // only come from the status poll. On ticks that queue nothing, answer() is called on
            // an empty queue, which RemoveFirst has to accept.
            const int before = h.queue.size();
            h.tick();
            if (h.queue.size() > before)
                statusTicks.append(h.ticks);
            h.answer();
        }
        QCOMPARE(statusTicks, (QList<int> {11, 21, 31}));
    }

    void delayQueueCountsDown()
    {
        Harness h;
        h.go();
        QStringList shown;
        for (int i = 0; i < 12; ++i) {
            h.tick();
            shown << h.last.delayQueue;
            h.answer();
        }
        // The display wraps to 10 on tick 11, the same tick that queues the status poll.
        QCOMPARE(shown, (QStringList {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "10", "9"}));
    }

    void requeryOnThe302ndTickThenEvery301()
    {
        Harness h;
        h.go();
        QList<int> requeries;
        for (int i = 0; i < 700; ++i) {
            h.tick();
            if (h.queue.entries().contains(QStringLiteral("sv_maplist")))
                requeries.append(h.ticks);
            // Drain everything, not just the head: a requery adds three entries, and an sv_maplist
            // left behind would be counted again on the next tick.
            while (!h.queue.isEmpty()) {
                h.queue.markHeadSent();
                h.answer();
            }
        }
        QCOMPARE(requeries, (QList<int> {302, 603}));
    }

    void requeryOrder()
    {
        Harness h;
        // From 0 it takes 301 ticks to get here, and the next one, the 302nd, requeries. Comparing
        // the whole list also checks that nothing else was queued.
        h.st.requeryTicks = 301;
        h.tick();
        QCOMPARE(h.queue.entries(), (QStringList {"sv_maplist", "sv_privateclients", "sv_maxclients"}));
    }

    // A server silent for a day: nothing answers, so nothing leaves the queue. Each query waits there
    // once, as the status poll does, and the first status after its return is not behind thousands.
    void silentServerKeepsEachQueryOnce()
    {
        SendQueue queue;
        WindowState st;
        startSession(st, queue, QStringLiteral("pw"));
        startSession(st, queue, QStringLiteral("pw"), true); // started again after a socket failure
        // 86400 ticks hold about 287 requery rounds, so without the check for a waiting duplicate
        // each query would pile up by the hundreds.
        for (int i = 0; i < 24 * 3600; ++i)
            schedulerTick(st, queue, {}, [&queue] {
                if (queue.head())
                    queue.markHeadSent();
            });
        for (const char* query : {"sv_privateclients", "sv_maxclients", "sv_maplist"})
            QCOMPARE(queue.entries().count(QLatin1String(query)), 1);
        QVERIFY(queue.entries().count(QStringLiteral("status")) <= 2); // the poll's own pruning
        // Three queries and at most two status polls make 5, which leaves no room for leftovers of
        // the two session starts.
        QVERIFY(queue.size() <= 5);
    }

    // A rotator line is the window's: it waits aside with the window's lines when the window stops
    // sending for a server that goes on being polled.
    void rotatorLineIsTheWindows()
    {
        Harness h;
        h.go();
        h.rotatorLines = {QStringLiteral("a")};
        // Already past the 60 counts of delay 1, so the line is due on this tick.
        h.st.rotatorSeconds = 61;
        h.queue.appendDirect(QStringLiteral("sv_maplist")); // the head, sent this tick
        h.tick();
        QCOMPARE(h.queue.takeWindowLines(), QStringList {"say \"a\""});
    }

    void rotatorTurnsEvery59TicksAtDelay1()
    {
        Harness h;
        h.go();
        h.rotatorLines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QList<QPair<int, QString>> says;
        for (int i = 0; i < 4 * 59; ++i) {
            h.tick();
            h.answer();
        }
        // Status polls are recorded too, hence the filter. They fall on ticks ending in 1, so none
        // competes with a message on ticks 59, 118, 177 or 236.
        for (const auto& s : h.sent) {
            if (s.second.startsWith(QStringLiteral("say ")))
                says.append(s);
        }
        QCOMPARE(says.size(), 4);
        // The counter restarts at 1 after a message, not 0, so 59 more ticks bring it to 60. The
        // fourth message wraps round to the first line.
        QCOMPARE(says.at(0), qMakePair(59, QStringLiteral("say \"a\"")));
        QCOMPARE(says.at(1), qMakePair(118, QStringLiteral("say \"b\"")));
        QCOMPARE(says.at(2), qMakePair(177, QStringLiteral("say \"c\"")));
        QCOMPARE(says.at(3), qMakePair(236, QStringLiteral("say \"a\"")));
    }

    void delayThatIsNoNumberSkipsTheRotator_data()
    {
        // Column names and types must match the QFETCH calls in the test of the same name without
        // _data.
        QTest::addColumn<QString>("delay");
        QTest::addColumn<bool>("due");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("zero: every tick") << "0" << true;
        QTest::newRow("negative: every tick") << "-3" << true;
        QTest::newRow("fraction floored to zero") << "0.9" << true;
        QTest::newRow("five minutes not yet") << "5" << false;
    }
    void delayThatIsNoNumberSkipsTheRotator()
    {
        QFETCH(QString, delay);
        QFETCH(bool, due);
        Harness h;
        h.rotatorLines = {QStringLiteral("m")};
        h.delay = delay;
        h.tick();
        QCOMPARE(h.queue.entries().contains(QStringLiteral("say \"m\"")), due);
        QCOMPARE(h.st.statusTicks, qint16(1)); // the rest of the tick ran
    }

    void rotatorSecondsStopsAtItsLimitAndStaysDue()
    {
        Harness h;
        // One more increment would overflow a signed 32-bit value. With no lines to send nothing
        // resets the counter, so it has to hold at the maximum.
        h.st.rotatorSeconds = std::numeric_limits<qint32>::max();
        h.tick();
        QCOMPARE(h.st.rotatorSeconds, std::numeric_limits<qint32>::max());
        h.rotatorLines = {QStringLiteral("late")};
        // 60 minutes is 3600 counts, far below the held value, so the first line to appear goes
        // out at once.
        h.delay = QStringLiteral("60");
        h.tick();
        QVERIFY(h.queue.entries().contains(QStringLiteral("say \"late\"")));
        QCOMPARE(h.st.rotatorSeconds, 1);
    }

    // Past 546 minutes the interval no longer fits 16 bits; the message still comes when it is due.
    void longDelaysStillSend_data()
    {
        QTest::addColumn<QString>("delay");
        // 546 * 60 = 32760 fits below 32767; 547 * 60 = 32820 does not.
        QTest::newRow("546 minutes, the last that 16 bits count") << "546";
        QTest::newRow("547 minutes") << "547";
        QTest::newRow("a day") << "1440";
    }
    void longDelaysStillSend()
    {
        QFETCH(QString, delay);
        Harness h;
        h.rotatorLines = {QStringLiteral("m")};
        h.delay = delay;
        const int limit = delay.toInt() * 60;
        // Starts 60 short, so 59 ticks reach limit - 1 and the next one reaches the limit. For a
        // day that is 86340 up to 86400.
        h.st.rotatorSeconds = limit - 60;
        for (int i = 0; i < 59; ++i)
            h.tick();
        QVERIFY(!h.queue.entries().contains(QStringLiteral("say \"m\"")));
        h.tick();
        QVERIFY(h.queue.entries().contains(QStringLiteral("say \"m\"")));
        QCOMPARE(h.st.rotatorSeconds, 1);
    }

    // Lines removed since the last message: the first line goes out and the index is 0 after it.
    void rotatorIndexPastTheEndStartsOver_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("one past the end") << 3;
        QTest::newRow("far past the end") << 7;
    }
    void rotatorIndexPastTheEndStartsOver()
    {
        QFETCH(int, index);
        Harness h;
        h.rotatorLines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        h.delay = QStringLiteral("0");
        h.st.rotatorIndex = qint16(index);
        h.tick();
        QCOMPARE(h.queue.entries().last(), QStringLiteral("say \"a\""));
        // The index stays at 0 instead of advancing, so "a" comes up twice in a row; on the second
        // tick only the index shows the progress.
        QCOMPARE(h.st.rotatorIndex, qint16(0));
        h.tick();
        QCOMPARE(h.queue.entries().last(), QStringLiteral("say \"a\""));
        QCOMPARE(h.st.rotatorIndex, qint16(1));
    }

    void scriptIdleCounter()
    {
        Harness h;
        // Above 10000 the counter falls back and ends the tick at 11, while exactly 10000 still
        // counts up. This keeps it well inside 16 bits.
        h.st.scriptIdleSeconds = 10001;
        h.tick();
        QCOMPARE(h.st.scriptIdleSeconds, qint16(11));
        h.st.scriptIdleSeconds = 10000;
        h.tick();
        QCOMPARE(h.st.scriptIdleSeconds, qint16(10001));
    }

    void statusAndProgress()
    {
        Harness h;
        h.tick();
        QCOMPARE(h.last.status, QStringLiteral("Status : Idle"));
        QCOMPARE(h.last.progressMax, -1); // an empty queue keeps the bar's maximum
        QCOMPARE(h.last.progressValue, 1);
        h.queue.appendDirect(QStringLiteral("a"));
        h.queue.appendDirect(QStringLiteral("b"));
        h.tick();
        QCOMPARE(h.last.status, QStringLiteral("Status : Working"));
        QCOMPARE(h.last.progressMax, 2);
    }

    void unansweredHeadIsResentEveryTick()
    {
        Harness h;
        h.queue.appendDirect(QStringLiteral("clientkick 3"));
        for (int i = 0; i < 5; ++i)
            h.tick();
        // Only the head goes out on a tick, and with no answer it remains the head.
        QCOMPARE(h.sent.size(), 5);
        for (const auto& s : h.sent)
            QCOMPARE(s.second, QStringLiteral("clientkick 3"));
    }
};

// Needs no display, since only a core application is created. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
