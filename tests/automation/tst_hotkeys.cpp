// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "automation/Hotkeys.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"

#include <QTest>

using namespace keldrin;

namespace {
// Drives pollHotkeys one tick at a time against a fake platform and checks which key it picks,
// what lands in the send queue and what happens to the idle counter. Each test builds its own
// Poll, sets title, keys and counter first, then calls tick() and reads the results. A tick
// returns the index of the key whose script ran, or -1 when none did.
const QString kGame = QStringLiteral("Medal of Honor Allied Assault");

// State carries over between ticks of one Poll, which the tests with several ticks rely on; a new
// Poll starts with the idle counter at 87.
struct Poll
{
    FakePlatform platform;
    WindowState st;
    SendQueue queue;
    // The index is the key number. Key 0 has two lines, so one run of it leaves a queue size of 2.
    QStringList scripts[4] = {{QStringLiteral("say one"), QStringLiteral("restart")},
                              {QStringLiteral("say two")},
                              {QStringLiteral("say three")},
                              {QStringLiteral("status")}};

    Poll() { platform.foregroundTitle = kGame; }
    int tick()
    {
        // The lambda reads scripts when it is called, so a test may replace an entry after
        // construction as long as it does so before tick().
        return pollHotkeys(platform, st, queue, [this](int key) { return scripts[key]; });
    }
};
} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstKeyDownWinsAndLaterKeysAreNotQueried()
    {
        Poll p;
        p.platform.setKeyDown(0, true);
        p.platform.setKeyDown(1, true);
        QCOMPARE(p.tick(), 0);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(p.queue.entries(), (QStringList {QStringLiteral("say one"), QStringLiteral("restart")}));
        QCOMPARE(p.platform.queries[0], 1);
        QCOMPARE(p.platform.queries[1], 0);
        QCOMPARE(p.st.scriptIdleSeconds, qint16(0));
        // Still held: the cool-down holds the next run back, and F2 is still never looked at.
        QCOMPARE(p.tick(), -1);
        QCOMPARE(p.queue.size(), 2);
        QCOMPARE(p.platform.queries[1], 0);
    }

    void laterKeyIsHandledWhenEarlierOnesAreUp()
    {
        Poll p;
        p.platform.setKeyDown(2, true);
        QCOMPARE(p.tick(), 2);
        QCOMPARE(p.queue.entries(), QStringList {QStringLiteral("say three")});
        // Keys are queried in index order up to the first active one: 0 and 1 are up, 2 is
        // selected, 3 is never reached.
        QCOMPARE(p.platform.queries, (std::array<int, 4> {1, 1, 1, 0}));
    }

    void onlyTheGameWindowCounts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("own window") << QStringLiteral("Keldrin 3.2 - Tolvane");
        QTest::newRow("no window in front") << QString();
        // This row and the next two pin an exact match: a longer title, another case or a leading
        // blank is refused.
        QTest::newRow("more text after the name") << QStringLiteral("Medal of Honor Allied Assault 2");
        QTest::newRow("other case") << QStringLiteral("medal of honor allied assault");
        QTest::newRow("leading blank") << QStringLiteral(" Medal of Honor Allied Assault");
    }
    void onlyTheGameWindowCounts()
    {
        QFETCH(QString, title);
        Poll p;
        p.platform.foregroundTitle = title;
        p.platform.setKeyDown(1, true);
        p.platform.setKeyDown(2, true);
        QCOMPARE(p.tick(), -1);
        QVERIFY(p.queue.isEmpty());
        // The counter keeps its starting 87, which is past the cool-down, so the title alone
        // blocked the script.
        QCOMPARE(p.st.scriptIdleSeconds, qint16(87));
        // The selected key ends the tick: the keys after it are not queried.
        QCOMPARE(p.platform.queries[2], 0);
    }

    void coolDown_data()
    {
        QTest::addColumn<int>("idle");
        QTest::addColumn<bool>("runs");
        QTest::newRow("10 s after a script") << 10 << false;
        // The limit is strict: 30 is still refused, 31 is the first value that runs.
        QTest::newRow("exactly 30") << 30 << false;
        QTest::newRow("31") << 31 << true;
        QTest::newRow("87 at start, before Go") << 87 << true;
    }
    void coolDown()
    {
        QFETCH(int, idle);
        QFETCH(bool, runs);
        Poll p;
        p.st.scriptIdleSeconds = qint16(idle);
        p.platform.setKeyDown(0, true);
        QCOMPARE(p.tick(), runs ? 0 : -1);
        // A refused key leaves the counter as it was, so holding a key does not prolong the wait.
        QCOMPARE(p.st.scriptIdleSeconds, qint16(runs ? 0 : idle));
        QCOMPARE(p.queue.size(), runs ? 2 : 0);
    }

    void onlyOneScriptBeforeGo()
    {
        // Before Go nothing advances the counter: the first script runs, the next never does.
        Poll p;
        p.platform.tapKey(0);
        QCOMPARE(p.tick(), 0);
        p.platform.tapKey(1);
        // The first run set the counter to 0 and it stays there, so key 1 is refused and the queue
        // keeps its two lines.
        QCOMPARE(p.tick(), -1);
        QCOMPARE(p.queue.size(), 2);
    }

    void emptyScriptStillStartsTheWait()
    {
        Poll p;
        p.scripts[0].clear();
        p.platform.tapKey(0);
        // The result names the handled key even though nothing was queued.
        QCOMPARE(p.tick(), 0);
        QVERIFY(p.queue.isEmpty());
        QCOMPARE(p.st.scriptIdleSeconds, qint16(0));
        p.platform.tapKey(1);
        QCOMPARE(p.tick(), -1);
        QVERIFY(p.queue.isEmpty());
    }

    void scriptLinesSkipTheStatusPruning()
    {
        Poll p;
        // Queued beforehand so that pruning of repeated entries would show up: all three script
        // lines must still follow it, duplicates included.
        p.queue.AddToQueue(QStringLiteral("status"));
        p.scripts[3] = {QStringLiteral("status"), QStringLiteral("say x"), QStringLiteral("say x")};
        p.platform.setKeyDown(3, true);
        QCOMPARE(p.tick(), 3);
        QCOMPARE(p.queue.entries(),
                 (QStringList {QStringLiteral("status"), QStringLiteral("status"), QStringLiteral("say x"),
                               QStringLiteral("say x")}));
    }

    void tapSinceTheLastLookCounts()
    {
        Poll p;
        p.platform.tapKey(1);
        QCOMPARE(p.tick(), 1);
        QCOMPARE(p.queue.entries(), QStringList {QStringLiteral("say two")});
        // The tap is reported once.
        p.st.scriptIdleSeconds = 31;
        // At 31 the cool-down would allow a run, so -1 shows that the earlier tick used up the
        // tap.
        QCOMPARE(p.tick(), -1);
        QCOMPARE(p.st.scriptIdleSeconds, qint16(31));
    }

    void tapOnAKeyThatWasNotLookedAtWaits()
    {
        // F2 tapped while F1 is held is not queried, so the tap is still there for a later look.
        Poll p;
        // The wrong title keeps key 0 from running its script, so the counter stays at 87 and
        // cannot block the second tick.
        p.platform.foregroundTitle = QStringLiteral("elsewhere");
        p.platform.setKeyDown(0, true);
        p.platform.tapKey(1);
        QCOMPARE(p.tick(), -1);
        // Key 0 must be up, or the next tick would select it again and stop before key 1.
        p.platform.setKeyDown(0, false);
        p.platform.foregroundTitle = kGame;
        QCOMPARE(p.tick(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHotkeys)
#include "tst_hotkeys.moc"
