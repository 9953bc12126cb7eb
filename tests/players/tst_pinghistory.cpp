// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "players/PingHistory.h"

#include <QTest>

using namespace keldrin;

// Exercises the ping history, a single string that holds a three-digit strike count for every
// server slot. The tests build such a string, add or clear strikes in it by slot number and read
// the count back, with the kick decision returned through a flag argument. Entries grow with the
// digits of the slot number, so many cases sit where slot numbers gain a digit. Each test builds
// its own string and shares nothing with the others.
class TestPingHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<QString>("history");
        QTest::newRow("none") << 0 << "";
        // A count below zero gives the same empty history as zero slots.
        QTest::newRow("negative") << -3 << "";
        QTest::newRow("three") << 3 << "\\\\\\ID0|000\\\\\\ID1|000\\\\\\ID2|000";
    }
    void build()
    {
        QFETCH(int, slotCount);
        QFETCH(QString, history);
        QCOMPARE(PingHistory::build(qint16(slotCount)), history);
    }

    // Many slots: every entry in order, and a strike stays in the history it was made in, although
    // such histories share their text until then.
    void manySlots_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::newRow("129") << 129;
        QTest::newRow("1000") << 1000;
        // 32767 is the largest value a qint16 holds, so this is the longest history that can be
        // asked for.
        QTest::newRow("32767") << 32767;
    }
    void manySlots()
    {
        QFETCH(int, slotCount);
        QString expected;
        for (int n = 0; n < slotCount; ++n)
            expected += QStringLiteral("\\\\\\ID%1|000").arg(n);
        const QString first = PingHistory::build(qint16(slotCount));
        QCOMPARE(first, expected);
        QString struck = PingHistory::build(qint16(slotCount));
        qint16 flag = 0;
        // The last slot is struck because its count lies behind all other entries, where a wrong
        // entry length earlier in the text would show.
        PingHistory::AddPingStrike(struck, qint16(slotCount - 1), flag);
        QCOMPARE(PingHistory::PingCheck(struck, qint16(slotCount - 1)), QStringLiteral("001"));
        QCOMPARE(PingHistory::PingCheck(first, qint16(slotCount - 1)), QStringLiteral("000"));
        // A further build after the strike must still be all zeros; a shared text altered by the
        // strike would show up here.
        QCOMPARE(PingHistory::build(qint16(slotCount)), expected);
    }

    void twentySlotsTake210Characters()
    {
        const QString h = PingHistory::build(20);
        // Slots 0 to 9 take 10 characters each and slots 10 to 19 take 11, for the second digit:
        // 100 + 110 = 210.
        QCOMPARE(h.size(), 210);
        QVERIFY(h.endsWith(QLatin1String("\\\\\\ID19|000")));
    }

    // The count of a slot sits at fixed 1-based positions: 8 for slot 0, 10n+8 up to 9, 11n-1 from 10.
    void pingCheckPositions_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("position");
        QTest::newRow("slot 0") << 0 << 8;
        QTest::newRow("slot 9") << 9 << 98;
        // Ten entries of 10 characters fill positions 1 to 100, and the 8 characters of \\\ID10|
        // come next, so the count starts at 109.
        QTest::newRow("slot 10") << 10 << 109;
        QTest::newRow("slot 99") << 99 << 1088;
    }
    void pingCheckPositions()
    {
        QFETCH(int, slot);
        QFETCH(int, position);
        QString h = PingHistory::build(100);
        // Mark the three characters at the position so that a reading one off shows.
        h.replace(position - 1, 3, QStringLiteral("123"));
        QCOMPARE(PingHistory::PingCheck(h, qint16(slot)), QStringLiteral("123"));
    }

    void pingCheckPastTheEnd()
    {
        const QString h = PingHistory::build(2);
        QCOMPARE(PingHistory::PingCheck(h, 1), QStringLiteral("000"));
        // Slots 0 and 1 exist, so 2 is the first one past the end. QCOMPARE treats a null and an
        // empty QString as equal, so these lines ask only for no text.
        QCOMPARE(PingHistory::PingCheck(h, 2), QString());
        QCOMPARE(PingHistory::PingCheck(QString(), 0), QString());
        QCOMPARE(PingHistory::PingCheck(h, -1), QString());
    }

    // '+' is a reading above the limit, '-' one at or below it.
    void strikes_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("readings");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("kickFlag");
        QTest::newRow("one high") << 0 << "+"
                                  << "001" << false;
        QTest::newRow("three high") << 5 << "+++"
                                    << "003" << false;
        QTest::newRow("three high then low") << 0 << "+++-"
                                             << "000" << false;
        // The fourth strike in a row raises the flag and sets the count back to 000, so 004 is
        // never stored.
        QTest::newRow("four high in a row") << 0 << "++++"
                                            << "000" << true;
        QTest::newRow("four high, slot 10") << 10 << "++++"
                                            << "000" << true;
        QTest::newRow("three high, low, three high") << 3 << "+++-+++"
                                                     << "003" << false;
        // The fourth reading resets the count and the fifth starts again at 001. The flag is false
        // because it reports the last reading alone.
        QTest::newRow("five high") << 7 << "+++++"
                                   << "001" << false;
        QTest::newRow("slot above 99 counts too") << 150 << "++++"
                                                  << "000" << true;
    }
    void strikes()
    {
        QFETCH(int, slot);
        QFETCH(QString, readings);
        QFETCH(QString, count);
        QFETCH(bool, kickFlag);
        QString h = PingHistory::build(200);
        const QString before = h;
        qint16 flag = 0;
        for (QChar r : readings) {
            // Reset before each reading so that the value checked after the loop belongs to the
            // last one and is not left over from an earlier strike.
            flag = 0;
            if (r == u'+')
                PingHistory::AddPingStrike(h, qint16(slot), flag);
            else
                PingHistory::ClearPingStrikes(h, qint16(slot), flag);
        }
        QCOMPARE(PingHistory::PingCheck(h, qint16(slot)), count);
        QCOMPARE(flag, qint16(kickFlag ? -1 : 0));
        // No other slot's entry moved.
        QCOMPARE(h.size(), before.size());
        // These slots lie on both sides of the steps from one to two and from two to three digits,
        // plus the first and last entry.
        for (int other : {0, 1, 9, 10, 11, 99, 100, 199}) {
            if (other != slot)
                QCOMPARE(PingHistory::PingCheck(h, qint16(other)), QStringLiteral("000"));
        }
    }

    void strikeForAMissingSlotChangesNothing()
    {
        QString h = PingHistory::build(3);
        const QString before = h;
        // Starts at -1 so that a write by AddPingStrike would be noticed: for a missing slot it
        // must leave both the text and the flag alone.
        qint16 flag = -1;
        PingHistory::AddPingStrike(h, 3, flag);
        PingHistory::AddPingStrike(h, -1, flag);
        QCOMPARE(h, before);
        QCOMPARE(flag, qint16(-1));
        PingHistory::ClearPingStrikes(h, 7, flag);
        QCOMPARE(h, before);
        QCOMPARE(flag, qint16(0)); // cleared in every case
        QString empty;
        PingHistory::AddPingStrike(empty, 0, flag);
        QVERIFY(empty.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPingHistory)
#include "tst_pinghistory.moc"
