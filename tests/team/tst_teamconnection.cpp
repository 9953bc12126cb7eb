// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "records/TeamConnection.h"

#include <QTest>

using namespace keldrin;

class TestTeamConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
};

void TestTeamConnection::parses_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("options"); // without the defaults added after them
    QTest::addColumn<QString>("problem"); // a part of it; empty when none

    const QString none;
    QTest::newRow("keywords") << "host=db.example.org port=5432 dbname=keldrin user=clan"
                              << "db.example.org"
                              << "keldrin"
                              << "clan"
                              << "port='5432'" << none;
    QTest::newRow("quoted value with a blank and a quote")
        << "host=h dbname='team \\'db\\'' user = clan sslmode=require"
        << "h"
        << "team 'db'"
        << "clan"
        << "sslmode='require'" << none;
    QTest::newRow("uri") << "postgresql://clan@db.example.org:5433/keldrin?sslmode=verify-full&application_name=x%20y"
                         << "db.example.org"
                         << "keldrin"
                         << "clan"
                         << "port='5433' sslmode='verify-full' application_name='x y'" << none;
    QTest::newRow("uri with an IPv6 address and two hosts") << "postgres://[::1]:5432,127.0.0.1/k"
                                                            << "::1,127.0.0.1"
                                                            << "k" << none << "port='5432,'" << none;
    QTest::newRow("uri with percent-encoded user") << "postgresql://cl%40n@h/d"
                                                   << "h"
                                                   << "d"
                                                   << "cl@n" << none << none;
    QTest::newRow("password in keywords") << "host=h password=x" << none << none << none << none << "holds a password";
    QTest::newRow("password in uri") << "postgresql://u:secret@h/d" << none << none << none << none
                                     << "holds a password";
    QTest::newRow("semicolon in an option")
        << "host=h options='-c a=1;b'" << none << none << none << none << "holds a ';'";
    QTest::newRow("key that could carry more")
        << "host=h x'y=1" << none << none << none << none << "not a connection setting";
    QTest::newRow("dbname holding a connection string")
        << "dbname='host=evil'" << none << none << none << none << "another connection string";
    QTest::newRow("unclosed quote") << "host='h" << none << none << none << none << "not closed";
    QTest::newRow("key without value") << "host" << none << none << none << none << "has no value";
    QTest::newRow("empty") << "  " << none << none << none << none << "no connection string";
}

void TestTeamConnection::parses()
{
    QFETCH(QString, connection);
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, options);
    QFETCH(QString, problem);

    const TeamConnectionSettings settings = parseTeamConnection(connection);
    if (!problem.isEmpty()) {
        QVERIFY2(settings.problem.contains(problem), qPrintable(settings.problem));
        QVERIFY(!settings.problem.contains(QLatin1String("secret")));
        return;
    }
    QCOMPARE(settings.problem, QString());
    QCOMPARE(settings.host, host);
    QCOMPARE(settings.database, database);
    QCOMPARE(settings.user, user);
    QVERIFY2(settings.options.startsWith(options), qPrintable(settings.options));
    QVERIFY(settings.options.contains(QLatin1String("connect_timeout=10")));
}

QTEST_GUILESS_MAIN(TestTeamConnection)
#include "tst_teamconnection.moc"
