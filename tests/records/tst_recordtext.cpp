// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "players/BanEntry.h"
#include "records/RecordText.h"
#include "session/AutoKick.h"

#include <QTest>

using namespace keldrin;

// Checks the texts made from player records: the ban range of an address, names made safe to show,
// the tab-separated record line, the address tip and the count of records found. Qt Test runs each
// slot once for every row of the slot with the same name and _data, and a failed check ends that
// row only. The tests share no state, so their order does not matter. The ban range is also fed
// through checkBanEntry and BanList, so its format has to agree with what those accept and match.
class TestRecordText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The range must be one the ban box accepts, and ban the address's network and nothing beside it.
    void banRange_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("neighbour"); // in the same network
        QTest::addColumn<QString>("outsider");
        // The outsider begins with the same characters, 10.1.2, and differs only by the missing
        // dot, so a match on the prefix without its separator would fail here.
        QTest::newRow("IPv4") << "10.1.2.3"
                              << "10.1.2.*"
                              << "10.1.2.254"
                              << "10.1.20.3";
        QTest::newRow("IPv4, short last group") << "84.12.200.7"
                                                << "84.12.200.*"
                                                << "84.12.200.77"
                                                << "84.12.201.7";
        // Four of the eight groups are kept. The outsider repeats the last four and differs only
        // in the fourth, 3 against 2.
        QTest::newRow("IPv6 in full") << "2001:db8:1:2:3:4:5:6"
                                      << "2001:db8:1:2:*"
                                      << "2001:db8:1:2:ff::1"
                                      << "2001:db8:1:3:3:4:5:6";
        // Here :: stands for groups five to seven, so the first four are written out and a single
        // colon stays before the star.
        QTest::newRow("IPv6, zeros left out after the fourth group") << "2001:db8:1:2::9"
                                                                     << "2001:db8:1:2:*"
                                                                     << "2001:db8:1:2:5::1"
                                                                     << "2001:db8:1:20::9";
        // Groups three and four are zeros inside the ::, so the range has to keep both colons. The
        // outsider has 1 as its third group and lies in another network.
        QTest::newRow("IPv6, zeros left out among the first four") << "2001:db8::9"
                                                                   << "2001:db8::*"
                                                                   << "2001:db8::1:2"
                                                                   << "2001:db8:1::9";
    }
    void banRange()
    {
        QFETCH(QString, ip);
        QFETCH(QString, range);
        QFETCH(QString, neighbour);
        QFETCH(QString, outsider);
        // Compared first, so that the checks below on the expected range hold for the computed one
        // too.
        QCOMPARE(banRangeOf(ip), range);
        const BanEntryCheck check = checkBanEntry(range);
        // A failed comparison returns from the test, so check.entry is used only when the entry
        // was accepted.
        QCOMPARE(check.problem, QString());
        const BanList bans({check.entry});
        QVERIFY(bans.contains(ip));
        QVERIFY(bans.contains(neighbour));
        QVERIFY(!bans.contains(outsider));
    }

    void noRangeOfWhatIsNoAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("empty") << "";
        QTest::newRow("a name") << "bot";
        QTest::newRow("three groups") << "10.1.2";
        QTest::newRow("a range already") << "10.1.2.*";
        // The first four groups of this form are zeros, so a range cut after them would take in
        // every IPv4 address written this way.
        QTest::newRow("IPv4 written as IPv6") << "::ffff:10.1.2.3";
    }
    void noRangeOfWhatIsNoAddress()
    {
        QFETCH(QString, ip);
        QCOMPARE(banRangeOf(ip), QString());
    }

    void shownTextIsOneSafeLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("colour codes stay") << "Evil^1Guy"
                                           << "Evil^1Guy";
        // QStringLiteral keeps the NUL, where a plain literal would end at it. Each control
        // character becomes the symbol at U+2400 plus its code, so tab (9) gives U+2409, and CR LF
        // gives two symbols.
        QTest::newRow("NUL, tab and line breaks")
            << QStringLiteral("a\0b\tc\r\nd") << QStringLiteral("a\u2400b\u2409c\u240D\u240Ad");
        // DEL has its symbol at U+2421, outside that sum; the C1 control has none and becomes
        // U+FFFD.
        QTest::newRow("DEL and a C1 control") << QStringLiteral("a\x7F\u0085b") << QStringLiteral("a\u2421\uFFFDb");
        QTest::newRow("direction override") << QStringLiteral("\u202Eevil\u202C") << QStringLiteral("\uFFFDevil\uFFFD");
        QTest::newRow("isolates and marks")
            << QStringLiteral("\u2067x\u2069\u200F") << QStringLiteral("\uFFFDx\uFFFD\uFFFD");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\uFFFDb");
        QTest::newRow("right-to-left letters stay")
            << QStringLiteral("\u05E9\u05DC\u05D5\u05DD") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
        // The joiners U+200C and U+200D sit just below the direction mark U+200F, which is
        // replaced, so a range of replaced characters must not reach down to them.
        QTest::newRow("joiners stay") << QStringLiteral("a\u200Db\u200Cc") << QStringLiteral("a\u200Db\u200Cc");
    }
    void shownTextIsOneSafeLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shownRecordText(name), shown);
    }

    void isolatedTextIsCutAndIsolated()
    {
        const QString isolated = isolatedRecordText(QString(300, u'x') + u'\u202E', 64);
        // The limit counts the ellipsis but not the isolates: 63 letters and the ellipsis make 64,
        // and the two isolates make 66.
        QCOMPARE(isolated.size(), 66);
        QVERIFY(isolated.startsWith(u'\u2068'));
        QVERIFY(isolated.endsWith(QStringLiteral("x\u2026\u2069")));
        QCOMPARE(isolatedRecordText(QStringLiteral("Bob")), QStringLiteral("\u2068Bob\u2069"));
    }

    void recordLineIsSixFields()
    {
        PlayerRecord r;
        // Tab separates the fields and a line break ends the record, so each such character in a
        // name becomes one space; CR LF leaves two.
        r.name = QStringLiteral("Evil^1Guy\there\r\n;--");
        r.ip = QStringLiteral("10.1.2.3");
        r.server = QStringLiteral("alpha");
        r.firstSeen = QDateTime(QDate(2024, 5, 1), QTime(20, 1, 2));
        r.lastSeen = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 0));
        r.tables = 1234;
        QCOMPARE(
            recordLine(r),
            QStringLiteral("Evil^1Guy here  ;--\t10.1.2.3\talpha\t2024-05-01 20:01:02\t2024-05-01 23:59:00\t1234"));
    }

    void tipLines_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("lines");
        // A note of blanks alone counts as none, and with no names either the heading is left out
        // too.
        QTest::newRow("nothing to add") << "  " << QStringList() << QStringList();
        QTest::newRow("a note") << "aimbot, 3 reports" << QStringList()
                                << QStringList {"Player records of this address:",
                                                QStringLiteral("Note: \u2068aimbot, 3 reports\u2069")};
        // The tag comes through unescaped: the lines are plain text, and showing them as rich text
        // would need escaping first.
        QTest::newRow("names, a tag among them")
            << "" << QStringList {"<b>Bold</b>", "Evil^1Guy"}
            << QStringList {"Player records of this address:",
                            QStringLiteral("Also seen as: \u2068<b>Bold</b>\u2069, \u2068Evil^1Guy\u2069")};
        // Twelve names against the ten that are listed, which leaves "and 2 more".
        QStringList many;
        for (int i = 0; i < 12; ++i)
            many << QStringLiteral("n%1").arg(i);
        QString seen = QStringLiteral("Also seen as: ");
        for (int i = 0; i < 10; ++i)
            seen += QStringLiteral("%1\u2068n%2\u2069").arg(i ? QStringLiteral(", ") : QString()).arg(i);
        QTest::newRow("many names") << "x" << many
                                    << QStringList {"Player records of this address:",
                                                    QStringLiteral("Note: \u2068x\u2069"), seen + " and 2 more"};
    }
    void tipLines()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, names);
        QFETCH(QStringList, lines);
        QCOMPARE(addressTipLines(note, names), lines);
    }

    void foundLine_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        // The casts are needed: a row's values must have exactly the column's type, and a bare 0
        // is an int.
        QTest::newRow("none") << qint64(0) << 0 << "No player found";
        QTest::newRow("one") << qint64(1) << 1 << "1 record found";
        QTest::newRow("all shown") << qint64(37) << 37 << "37 records found";
        // The second half appears only when fewer records are shown than were found.
        QTest::newRow("more than shown") << qint64(1000000) << 200 << "1000000 records found, the newest 200 shown";
    }
    void foundLine()
    {
        QFETCH(qint64, total);
        QFETCH(int, shown);
        QFETCH(QString, text);
        QCOMPARE(foundText(total, shown), text);
    }
};

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
