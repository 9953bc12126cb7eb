#include "link/RconDatagram.h"
#include "platform/CodePage.h"

#include <QTest>

using namespace keldrin;

class TestDatagram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray prefix("\xFF\xFF\xFF\xFF\x02rcon ", 10);
        QTest::newRow("empty password") << QString() << QStringLiteral("status") << prefix + "\"\" status";
        QTest::newRow("three-character password, 22 bytes")
            << QStringLiteral("abc") << QStringLiteral("status") << prefix + "\"abc\" status";
        QTest::newRow("double quote inside the password goes out unchanged")
            << QStringLiteral("a\"b") << QStringLiteral("say \"hi\"") << prefix + "\"a\"b\" say \"hi\"";
        QTest::newRow("characters above 0x7F become one byte each")
            << QString::fromUtf8("p\xC3\xA4\xE2\x82\xAC") << QString::fromUtf8("say \xC3\xA9")
            << prefix + QByteArray("\"p\xE4\x80\" say \xE9");
        QTest::newRow("character outside the code page becomes a question mark")
            << QString() << QString::fromUtf8("say \xE4\xB8\xAD") << prefix + "\"\" say ?";
    }
    void bytes()
    {
        QFETCH(QString, password);
        QFETCH(QString, command);
        QFETCH(QByteArray, expected);
        const QByteArray d = buildRconDatagram(rconPrefix(), password, command);
        QCOMPARE(d, expected);
        QCOMPARE(d.size(), 13 + password.size() + command.size());
    }

    void threeCharacterPasswordIs22Bytes()
    {
        QCOMPARE(buildRconDatagram(rconPrefix(), QStringLiteral("abc"), QStringLiteral("status")).size(), 22);
    }

    void everyByteSurvivesTheCodePage()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = CodePage::toUnicode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(CodePage::fromUnicode(text), all);
        QCOMPARE(text.at(0x80), QChar(0x20AC));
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
        QTest::newRow("no colon fails") << "10.0.0.1" << false << ""
                                        << "";
        QTest::newRow("nothing trimmed") << " h : 1" << true << " h "
                                         << " 1";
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

QTEST_GUILESS_MAIN(TestDatagram)
#include "tst_datagram.moc"
