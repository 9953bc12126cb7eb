// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemInfo.h"
#include "link/RconDatagram.h"
#include "platform/CodePage.h"

#include <QTest>

using namespace keldrin;

// Checks the bytes of an rcon datagram, the code page conversion behind them, and the splitting,
// comparing and parsing of server addresses. Qt Test runs a slot whose name ends in _data first,
// then its partner once for each row that slot added. QFETCH finds a value by column name, so the
// name and type must match the addColumn call. The slots share no state, so a row can be added or
// removed without touching another test.
class TestDatagram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows name the ANSI code page they hold for; on Windows only the rows of the system's code
    // page run (scripts/windows runs this test under several), elsewhere the 1252 rows.
    void bytes_data()
    {
        QTest::addColumn<int>("codePage"); // 0: every code page
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray prefix("\xFF\xFF\xFF\xFF\x02rcon ", 10);
        QTest::newRow("empty password") << 0 << QString() << QStringLiteral("status") << prefix + "\"\" status";
        QTest::newRow("three-character password, 22 bytes")
            << 0 << QStringLiteral("abc") << QStringLiteral("status") << prefix + "\"abc\" status";
        // The inner quote is neither escaped nor doubled, so the password field on the wire reads
        // "a"b" with three quotes.
        QTest::newRow("double quote inside the password goes out unchanged")
            << 0 << QStringLiteral("a\"b") << QStringLiteral("say \"hi\"") << prefix + "\"a\"b\" say \"hi\"";
        QTest::newRow("1252: characters above 0x7F become one byte each")
            << 1252 << QString::fromUtf8("p\xC3\xA4\xE2\x82\xAC") << QString::fromUtf8("say \xC3\xA9")
            << prefix + QByteArray("\"p\xE4\x80\" say \xE9");
        // One character gives one question mark, which keeps the length sum in bytes() valid for
        // this row too.
        QTest::newRow("1252: character outside the code page becomes a question mark")
            << 1252 << QString() << QString::fromUtf8("say \xE4\xB8\xAD") << prefix + "\"\" say ?";
        // Code page 1251 has no U+00FF, so a prefix sent through the conversion as text would lose
        // its four 0xFF bytes.
        QTest::newRow("1251: Cyrillic password and command, prefix untouched")
            << 1251 << QString::fromUtf8("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C")
            << QString::fromUtf8("say \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")
            << prefix + QByteArray("\"\xEF\xE0\xF0\xEE\xEB\xFC\" say \xCF\xF0\xE8\xE2\xE5\xF2");
        // The letter d starts a literal of its own because a hex escape takes in every hex digit
        // that follows: \xB3d would be read as one escape.
        QTest::newRow("1250: Polish letters, prefix untouched") << 1250
                                                                << QString::fromUtf8("\xC5\x81\xC3\xB3"
                                                                                     "d\xC5\xBA")
                                                                << QString::fromUtf8("say \xC5\x9Bwi\xC4\x99to")
                                                                << prefix
                + QByteArray("\"\xA3\xF3"
                             "d\x9F\" say \x9Cwi\xEAto");
    }
    void bytes()
    {
        QFETCH(int, codePage);
        QFETCH(QString, password);
        QFETCH(QString, command);
        QFETCH(QByteArray, expected);
        if (codePage != 0 && codePage != keldrin::test::activeAnsiCodePage())
            QSKIP("written for another ANSI code page");
        const QByteArray d = buildRconDatagram(rconPrefix(), password, command);
        QCOMPARE(d, expected);
        // 13 is the 10 prefix bytes, the two quotes and the blank before the command. Adding
        // QString sizes works because each character in the rows is one UTF-16 unit and becomes
        // one byte.
        QCOMPARE(d.size(), 13 + password.size() + command.size());
    }

    void threeCharacterPasswordIs22Bytes()
    {
        QCOMPARE(buildRconDatagram(rconPrefix(), QStringLiteral("abc"), QStringLiteral("status")).size(), 22);
    }

    void everyByteSurvivesTheCodePage()
    {
        if (keldrin::test::activeAnsiCodePage() != 1252)
            QSKIP("the table below is Windows-1252's");
        QByteArray all;
        // The counter is an int because an 8-bit one could never reach 256 and the loop would not
        // end.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = CodePage::toUnicode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(CodePage::fromUnicode(text), all);
        QCOMPARE(text.at(0x80), QChar(0x20AC));
        // 0x81 and 0x9D have no character in Windows-1252. They map to the control characters of
        // the same value, which is what lets all 256 bytes survive the round trip.
        QCOMPARE(text.at(0x81), QChar(0x0081));
        QCOMPARE(text.at(0x9D), QChar(0x009D));
        QCOMPARE(text.at(0xFF), QChar(0x00FF));
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("one colon") << "10.0.0.1:12203" << true << "10.0.0.1"
                                   << "12203";
        QTest::newRow("two colons ignore the rest") << "host:12203:junk" << true << "host"
                                                    << "12203";
        // Without a colon even the host stays empty, although the text could serve as one.
        QTest::newRow("no colon fails") << "10.0.0.1" << false << ""
                                        << "";
        QTest::newRow("nothing trimmed") << " h : 1" << true << " h "
                                         << " 1";
        // An empty port still counts as a successful split; parsePort later turns the empty text
        // into 0.
        QTest::newRow("empty port") << "h:" << true << "h"
                                    << "";
    }
    void serverAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const ServerAddress a = splitServerAddress(text);
        QCOMPARE(a.ok, ok);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
    }

    void sameServer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("blanks and letter case") << " Host.Example:12203 " << "host.example:12203" << true;
        QTest::newRow("another port") << "10.0.0.1:12203" << "10.0.0.1:12204" << false;
        QTest::newRow("address written short") << "127.1:12203" << "127.0.0.1:12203" << true;
        QTest::newRow("another address") << "127.0.0.2:12203" << "127.0.0.1:12203" << false;
        // Even identical texts are not the same server when the port is missing.
        QTest::newRow("no port") << "10.0.0.1" << "10.0.0.1" << false;
    }
    void sameServer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // The namespace is spelled out because inside this class the plain name finds the test
        // slot and hides the function.
        QCOMPARE(keldrin::sameServer(a, b), same);
        QCOMPARE(keldrin::sameServer(b, a), same);
    }

    // The result 0 covers both a written "0" and text that is no port, so a caller cannot tell
    // them apart. 65535 is the largest port, which puts 65536 just past the range.
    void port_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("usual") << "12203" << 12203;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("too large") << "65536" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void port()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(int(parsePort(text)), port);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestDatagram)
#include "tst_datagram.moc"
