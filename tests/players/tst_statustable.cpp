// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "players/StatusTable.h"

#include <QTest>

using namespace keldrin;

// Covers the reading of a server's status text: counting delimiters, cutting a player line into
// its fields, turning number texts into values and finding the map name. A player line is cut from
// both ends, with three fields taken from the left and four from the right, and whatever lies
// between is the name. Lines or numbers that don't fit give an empty optional instead of a default
// value, so the tests look at the optional before its contents.
class TestStatusTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delim");
        QTest::addColumn<int>("count");
        // An empty text gives -1 and not 0, so a caller can tell it from a text without the
        // delimiter.
        QTest::newRow("empty text") << ""
                                    << "\r\n"
                                    << -1;
        // An empty delimiter counts as not found; a search for it would otherwise succeed at every
        // position.
        QTest::newRow("empty delimiter") << "abc"
                                         << "" << 0;
        QTest::newRow("none") << "abc"
                              << "\r\n"
                              << 0;
        QTest::newRow("three pairs") << "a\r\nb\r\n\r\n"
                                     << "\r\n"
                                     << 3;
        // The search goes on behind each hit: aaaa holds aa at positions 0 and 2, and the
        // overlapping one at 1 is not counted.
        QTest::newRow("non-overlapping from the left") << "aaaa"
                                                       << "aa" << 2;
        QTest::newRow("lone CR and LF do not count") << "a\rb\nc\r\n"
                                                     << "\r\n"
                                                     << 1;
    }
    void fCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, delim);
        QFETCH(int, count);
        // The qualifier is needed because the test function of the same name hides the free
        // function inside this class.
        QCOMPARE(keldrin::fCount(text, delim), count);
    }

    void cut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("ping");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        // The real lines of a current server.
        QTest::newRow("real: connecting")
            << "  0     0 CNCT Alice              1450 127.0.0.1:51000        4242 99999" << true << "0"
            << "999"
            << "Alice"
            << "127.0.0.1";
        QTest::newRow("real: long name with blanks")
            << "  1     0 CNCT A Very Long Player Name    1450 127.0.0.1:44585         777 99999" << true << "1"
            << "999"
            << "A Very Long Player Name"
            << "127.0.0.1";
        // There is no name here. The three left and four right fields use up all seven, and the
        // name between them is empty.
        QTest::newRow("real: zombie, seven fields")
            << "  2     0 ZMBI                    1600 127.0.0.1:55716        5151 99999" << true << "2"
            << "999"
            << ""
            << "127.0.0.1";
        // The two blanks inside the name must survive, so the name has to be taken from the line
        // itself and not joined again from split fields.
        QTest::newRow("example row") << "3 0 45 Big  Bob 0 10.0.0.7:28 77 250" << true << "3"
                                     << "45"
                                     << "Big  Bob"
                                     << "10.0.0.7";
        QTest::newRow("several blanks inside the name")
            << " 12     7   80 The   Three  Blanks    20 1.2.3.4:5       1 25000" << true << "12"
            << "80"
            << "The   Three  Blanks"
            << "1.2.3.4";
        QTest::newRow("one-character name") << "4 0 60 X 20 1.2.3.4:5 1 25000" << true << "4"
                                            << "60"
                                            << "X"
                                            << "1.2.3.4";
        QTest::newRow("name that looks like fields") << "5 0 60 1 2 3 4 20 1.2.3.4:5 1 25000" << true << "5"
                                                     << "60"
                                                     << "1 2 3 4"
                                                     << "1.2.3.4";
        // Without a colon there is no port to cut off, and the whole field is the address.
        QTest::newRow("address without colon") << "6 0 60 Ann 20 loopback 1 25000" << true << "6"
                                               << "60"
                                               << "Ann"
                                               << "loopback";
        // The colons inside the brackets belong to the address; both the brackets and the port
        // behind them are dropped.
        QTest::newRow("IPv6 address in brackets") << "7 0 60 Ann 20 [2001:db8::7]:12203 1 25000" << true << "7"
                                                  << "60"
                                                  << "Ann"
                                                  << "2001:db8::7";
        // Blanks alone separate fields, so a tab stays inside the name.
        QTest::newRow("tab is part of a field") << "8 0 60 A\tB 20 1.2.3.4:5 1 25000" << true << "8"
                                                << "60"
                                                << "A\tB"
                                                << "1.2.3.4";
        QTest::newRow("colour codes kept") << "9 0 60 ^1Red^7Guy 20 1.2.3.4:5 1 25000" << true << "9"
                                           << "60"
                                           << "^1Red^7Guy"
                                           << "1.2.3.4";
        // In lower case the word is no marker and passes through as the ping text, without
        // becoming 999.
        QTest::newRow("cnct is case-sensitive") << "9 0 cnct Ann 20 1.2.3.4:5 1 25000" << true << "9"
                                                << "cnct"
                                                << "Ann"
                                                << "1.2.3.4";
        QTest::newRow("three fields") << "1 2 3" << false << ""
                                      << ""
                                      << ""
                                      << "";
        // Six fields are one short of the three on the left and four on the right, so the line is
        // refused.
        QTest::newRow("three fields from the fourth") << "1 2 3 4 5 6" << false << ""
                                                      << ""
                                                      << ""
                                                      << "";
        QTest::newRow("empty line") << "" << false << ""
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("blanks only") << "     " << false << ""
                                     << ""
                                     << ""
                                     << "";
    }
    void cut()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        const std::optional<StatusLine> got = cutStatusLine(line);
        QCOMPARE(got.has_value(), ok);
        // A refused line leaves the optional empty, and reading through it would be undefined; the
        // remaining columns of such rows go unused.
        if (!ok)
            return;
        QTEST(got->slotText, "slot");
        QTEST(got->ping, "ping");
        QTEST(got->name, "name");
        QTEST(got->ip, "ip");
    }

    // What the kick check tells players apart by: the address with its port, and the client's state.
    void addressAndState_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("state");
        QTest::newRow("playing") << "  3     0   45 Ann               50 10.0.0.7:27960         1234 25000"
                                 << "10.0.0.7:27960" << int(StatusLine::State::Playing);
        QTest::newRow("connecting") << "  0     0 CNCT Alice              1450 127.0.0.1:51000        4242 99999"
                                    << "127.0.0.1:51000" << int(StatusLine::State::Connecting);
        QTest::newRow("zombie") << "  2     0 ZMBI                    1600 127.0.0.1:55716        5151 99999"
                                << "127.0.0.1:55716" << int(StatusLine::State::Zombie);
        // Unlike the ip field, which loses brackets and port, the address keeps both.
        QTest::newRow("IPv6") << "  7     0   60 Ann 20 [::1]:57739 1 25000"
                              << "[::1]:57739" << int(StatusLine::State::Playing);
    }
    void addressAndState()
    {
        QFETCH(QString, line);
        const std::optional<StatusLine> got = cutStatusLine(line);
        // QVERIFY leaves the function when the line was refused, so the lines below run only with
        // a value present.
        QVERIFY(got);
        QTEST(got->address, "address");
        QTEST(int(got->state), "state");
    }

    void numbers()
    {
        QCOMPARE(slotNumber(QStringLiteral("32767")), std::optional<qint16>(32767));
        // One above the qint16 range is refused and does not wrap round to -32768.
        QCOMPARE(slotNumber(QStringLiteral("32768")), std::nullopt);
        QCOMPARE(slotNumber(QStringLiteral("x1")), std::nullopt);
        // The fraction is cut off and not rounded: 101.9 gives 101, where rounding would give 102.
        QCOMPARE(wholeNumber(QStringLiteral("101.9")), std::optional<double>(101));
        QCOMPARE(wholeNumber(QStringLiteral("45ms")), std::nullopt);
        QCOMPARE(wholeNumber(QStringLiteral("inf")), std::nullopt);
    }

    void mapName()
    {
        // The name ends before the CR of the line break, and the map line may stand below other
        // lines.
        QCOMPARE(statusMapName(u"hdr\nmap: obj/obj_team2\r\nnum"), std::optional<QString>("obj/obj_team2"));
        QCOMPARE(statusMapName(u"map: dm/fake"), std::optional<QString>("dm/fake"));
        QCOMPARE(statusMapName(u"Server is not running."), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestStatusTable)
#include "tst_statustable.moc"
