// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows program's way to a team's PostgreSQL database: Qt's PostgreSQL driver, libpq and OpenSSL as
// they are deployed beside keldrin.exe, against a real server on 127.0.0.1 that takes SCRAM passwords
// over TLS only (tests/windows/with-postgres starts it and names it in KELDRIN_PG_CONNINFO, a libpq
// connection string without the password, and KELDRIN_PG_PASSWORD).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

const QString connectionName = QStringLiteral("keldrin-postgres-test");

struct Server
{
    QString conninfo;
    QString password;
};

Server server()
{
    return {qEnvironmentVariable("KELDRIN_PG_CONNINFO"), qEnvironmentVariable("KELDRIN_PG_PASSWORD")};
}

// The connection string goes to libpq whole: Qt's driver appends its connect options to the connection
// string it makes, and a keyword given again (sslmode, say) overrides the one before.
QSqlDatabase open(const QString& conninfo, const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setConnectOptions(conninfo);
    db.setPassword(password);
    db.open();
    return db;
}

} // namespace

class TestPostgresWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (server().conninfo.isEmpty() || server().password.isEmpty())
            QFAIL("KELDRIN_PG_CONNINFO and KELDRIN_PG_PASSWORD name no server: scripts/windows --test runs "
                  "the Windows tests beside a server of their own (tests/windows/with-postgres)");
        // The plugin's name alone is found without its DLLs: the driver is made here, libpq and OpenSSL loaded.
        {
            const QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
            QVERIFY2(db.isValid(),
                     qPrintable(QStringLiteral("Qt's PostgreSQL driver did not load; drivers found: ")
                                + QSqlDatabase::drivers().join(QLatin1Char(' '))));
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    void cleanup() { QSqlDatabase::removeDatabase(connectionName); }

    void roundTripOverTls()
    {
        {
            QSqlDatabase db = open(server().conninfo, server().password);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));

            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()")),
                     qPrintable(query.lastError().text()));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toBool(), true);
            QVERIFY2(query.value(1).toString().startsWith(QStringLiteral("TLSv1.")),
                     qPrintable(query.value(1).toString()));
            qInfo("connected over %s", qPrintable(query.value(1).toString()));

            QVERIFY2(query.exec(QStringLiteral("CREATE TEMPORARY TABLE seen (name text, ip text, tables bigint)")),
                     qPrintable(query.lastError().text()));
            // A name as servers send it, colour codes and letters beyond Latin-1 kept: the text must
            // cross the driver in UTF-8 whatever the Windows code page.
            const QString name = QStringLiteral("^1Жук^7 \u00e9t\u00e9 \u2713");
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO seen (name, ip, tables) VALUES (?, ?, ?)")));
            query.addBindValue(name);
            query.addBindValue(QStringLiteral("127.0.0.2"));
            query.addBindValue(qint64(5000000000));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

            QVERIFY(query.prepare(QStringLiteral("SELECT name, tables, length(name) FROM seen WHERE ip = ?")));
            query.addBindValue(QStringLiteral("127.0.0.2"));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), name);
            QCOMPARE(query.value(1).toLongLong(), qint64(5000000000));
            QCOMPARE(query.value(2).toInt(), int(name.size()));
            QVERIFY(!query.next());
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("extraOptions");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << QString() << server().password + QStringLiteral("x")
                                        << QStringLiteral("password authentication failed");
        // The server takes TLS connections only: sslmode=disable reaching libpq means no TLS, so no entry.
        QTest::newRow("without TLS") << QStringLiteral("sslmode=disable") << server().password
                                     << QStringLiteral("no encryption");
    }

    void refused()
    {
        QFETCH(QString, extraOptions);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        {
            QSqlDatabase db = open(server().conninfo + QLatin1Char(' ') + extraOptions, password);
            QVERIFY(!db.isOpen());
            const QString error = db.lastError().text();
            QVERIFY2(error.contains(reason), qPrintable(error));
            QVERIFY(!error.contains(server().password));
        }
    }
};

QTEST_GUILESS_MAIN(TestPostgresWindows)
#include "tst_postgres_windows.moc"
