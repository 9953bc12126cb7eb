// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The team database against a real PostgreSQL server that the test starts itself.

#include "PostgresServer.h"
#include "records/TeamDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace keldrin;
using keldrin::test::PostgresServer;

namespace {

const QString kRole = QStringLiteral("clan");
// Quotes, a backslash and a ';' in the password: the driver quotes it, nothing else sees it.
const QString kPassword = QStringLiteral("s3 'cr\\et; pw");
const QString kDatabase = QStringLiteral("keldrin");

} // namespace

class TestTeamDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void twoCopiesShareBansAndRecords();
    void databaseDownMidRun();
    void refusedConnections_data();
    void refusedConnections();
    void silentServerDoesNotBlock();
    void secondCopyWaitsForTheSchema();
    void hostileNames_data();
    void hostileNames();
    void maliciousTeamMember();
    void memberHoldsLocksForever();
    void clockGoesBack();
    void forgedNotificationsReadNothing();
    void senderRowRunAhead();

private:
    std::unique_ptr<TeamDatabase> copy(const QString& folder, const QString& admin, const QString& password = kPassword,
                                       const QString& connection = {});
    bool online(TeamDatabase& team);
    QList<PlayerRecord> search(TeamDatabase& team, const QString& text, qint64* total = nullptr);
    int passwordFailuresLogged() const;

    std::unique_ptr<PostgresServer> m_server;
    QTemporaryDir m_folders;
    QDateTime m_now = QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC);
};

void TestTeamDatabase::initTestCase()
{
    m_server = std::make_unique<PostgresServer>();
    if (!m_server->start())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server to test against: ") + m_server->error()));
    QVERIFY2(m_server->createRoleAndDatabase(kRole, kPassword, kDatabase), qPrintable(m_server->error()));
}

void TestTeamDatabase::init()
{
    if (!m_server->isRunning())
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // A test that failed while it held a transaction open leaves none behind (a warning when none is open).
    m_server->execAsSuperuser(kDatabase, QStringLiteral("ROLLBACK"));
    // Every test from an empty database, as a team's first copy finds it.
    QVERIFY2(m_server->execAsSuperuser(kDatabase, QStringLiteral("DROP SCHEMA public CASCADE")),
             qPrintable(m_server->error()));
    QVERIFY(
        m_server->execAsSuperuser(kDatabase, QStringLiteral("CREATE SCHEMA public AUTHORIZATION pg_database_owner")));
}

void TestTeamDatabase::cleanupTestCase()
{
    m_server.reset();
}

std::unique_ptr<TeamDatabase> TestTeamDatabase::copy(const QString& folder, const QString& admin,
                                                     const QString& password, const QString& connection)
{
    auto team = std::make_unique<TeamDatabase>();
    QDir().mkpath(m_folders.filePath(folder));
    team->openLocal(m_folders.filePath(folder + QLatin1Char('/') + QLatin1String(TeamDatabase::kLocalFileName)));
    team->setConnection(connection.isEmpty() ? m_server->connectionString(kRole, kDatabase) : connection, admin,
                        password);
    team->tick(m_now);
    return team;
}

bool TestTeamDatabase::online(TeamDatabase& team)
{
    return QTest::qWaitFor([&] { return team.state() == TeamDatabase::State::Online; }, 15000);
}

QList<PlayerRecord> TestTeamDatabase::search(TeamDatabase& team, const QString& text, qint64* total)
{
    QSignalSpy spy(&team, &TeamDatabase::searchFinished);
    const int request = team.search(text);
    if (!spy.wait(10000) || spy.first().at(0).toInt() != request)
        return {};
    if (total)
        *total = spy.first().at(2).toLongLong();
    return spy.first().at(1).value<QList<PlayerRecord>>();
}

int TestTeamDatabase::passwordFailuresLogged() const
{
    return int(m_server->log().count(QLatin1String("password authentication failed")));
}

void TestTeamDatabase::twoCopiesShareBansAndRecords()
{
    auto alice = copy(QStringLiteral("alice"), QStringLiteral("alice"));
    auto bob = copy(QStringLiteral("bob"), QStringLiteral("bob"));
    QVERIFY(online(*alice));
    QVERIFY(online(*bob));

    // Both watch the same server: each counts its table, neither fails on the other's rows.
    const QList<SeenPlayer> table {{QStringLiteral("Evil^1Guy"), QStringLiteral("10.1.2.3")},
                                   {QStringLiteral("zombie"), QString()},
                                   {QStringLiteral("Quiet"), QStringLiteral("10.1.2.4")}};
    alice->recordTable(QStringLiteral("Arena"), table, m_now);
    bob->recordTable(QStringLiteral("Arena"), table, m_now.addSecs(3));
    QTRY_COMPARE(alice->pendingCount(), 0);
    QTRY_COMPARE(bob->pendingCount(), 0);
    const QList<PlayerRecord> found = search(*bob, QStringLiteral("EVILGUY"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().name, QStringLiteral("Evil^1Guy"));
    QCOMPARE(found.first().ip, QStringLiteral("10.1.2.3"));
    QCOMPARE(found.first().server, QStringLiteral("Arena"));
    QCOMPARE(found.first().tables, 2);
    QCOMPARE(found.first().firstSeen, m_now);
    QCOMPARE(found.first().lastSeen, m_now.addSecs(3));
    QCOMPARE(search(*alice, QStringLiteral("10.1.2.*")).size(), 2);
    QCOMPARE(search(*alice, QStringLiteral("zombie")).size(), 0);

    // A ban added by one copy reaches the other by notification, with no tick in between.
    QSignalSpy bobsBans(bob.get(), &TeamDatabase::bansChanged);
    QVERIFY(alice->addBan(QStringLiteral("10.9.8.*"), QStringLiteral("aimbot"), m_now));
    QVERIFY(alice->isBanned(QStringLiteral("10.9.8.7")));
    QTRY_VERIFY(bob->isBanned(QStringLiteral("10.9.8.7")));
    QCOMPARE(bob->bans().size(), 1);
    QCOMPARE(bob->bans().first().addedBy, QStringLiteral("alice"));
    QCOMPARE(bob->bans().first().reason, QStringLiteral("aimbot"));
    QVERIFY(!bob->isBanned(QStringLiteral("10.9.9.7")));

    bob->removeBan(QStringLiteral("10.9.8.*"));
    QVERIFY(!bob->isBanned(QStringLiteral("10.9.8.7")));
    QTRY_VERIFY(!alice->isBanned(QStringLiteral("10.9.8.7")));
}

void TestTeamDatabase::databaseDownMidRun()
{
    const QString folder = QStringLiteral("down");
    auto alice = copy(folder, QStringLiteral("alice"));
    QVERIFY(online(*alice));
    const QList<SeenPlayer> table {{QStringLiteral("Stayer"), QStringLiteral("10.2.0.1")}};
    alice->recordTable(QStringLiteral("Arena"), table, m_now);
    QVERIFY(alice->addBan(QStringLiteral("10.66.0.1"), QString(), m_now));
    QTRY_COMPARE(alice->pendingCount(), 0);

    QVERIFY(m_server->stop());
    // The next write finds it gone; what is written meanwhile waits in the local file.
    alice->recordTable(QStringLiteral("Arena"), table, m_now.addSecs(10));
    QTRY_COMPARE(alice->state(), TeamDatabase::State::Unreachable);
    QVERIFY2(alice->problem().contains(QLatin1String("cannot be reached")), qPrintable(alice->problem()));
    alice->recordTable(QStringLiteral("Arena"), table, m_now.addSecs(20));
    QVERIFY(alice->addBan(QStringLiteral("10.77.0.*"), QStringLiteral("while down"), m_now.addSecs(20)));
    QVERIFY(alice->isBanned(QStringLiteral("10.77.0.9")));
    QCOMPARE(alice->pendingCount(), 3);

    // A restart while the database is down still enforces the last list read, and what was added since.
    const QString local = m_folders.filePath(folder + QLatin1Char('/') + QLatin1String(TeamDatabase::kLocalFileName));
    alice.reset();
    const QString lostAnswer = m_folders.filePath(QStringLiteral("lost-answer.db"));
    QVERIFY(QFile::copy(local, lostAnswer));
    alice = copy(folder, QStringLiteral("alice"));
    QVERIFY(alice->isBanned(QStringLiteral("10.66.0.1")));
    QVERIFY(alice->isBanned(QStringLiteral("10.77.0.9")));
    QCOMPARE(alice->pendingCount(), 3);
    QTRY_COMPARE(alice->state(), TeamDatabase::State::Unreachable);

    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_now = m_now.addSecs(TeamDatabase::kRetrySeconds - 1);
    alice->tick(m_now);
    QTest::qWait(300);
    QCOMPARE(alice->state(), TeamDatabase::State::Unreachable); // not retried before 30 s
    m_now = m_now.addSecs(1);
    alice->tick(m_now);
    QVERIFY(online(*alice));
    QTRY_COMPARE(alice->pendingCount(), 0);
    QList<PlayerRecord> found = search(*alice, QStringLiteral("stayer"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().tables, 3);

    // A copy whose outbox still holds what was sent (its answer lost, or the copy killed before it
    // crossed the entries off) sends it again: the team database skips it.
    TeamDatabase again;
    again.openLocal(lostAnswer);
    QCOMPARE(again.pendingCount(), 3);
    again.setConnection(m_server->connectionString(kRole, kDatabase), QStringLiteral("alice"), kPassword);
    again.tick(m_now);
    QVERIFY(online(again));
    QTRY_COMPARE(again.pendingCount(), 0);
    found = search(*alice, QStringLiteral("stayer"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().tables, 3);
    QCOMPARE(m_server->valueAsSuperuser(kDatabase, QStringLiteral("SELECT count(*) FROM keldrin_bans")).toInt(), 2);
}

void TestTeamDatabase::refusedConnections_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("passwordLogged");

    QTest::newRow("wrong password") << QString() << QStringLiteral("not-it") << QStringLiteral("refused the password")
                                    << true;
    QTest::newRow("no password") << QString() << QString() << QStringLiteral("asks for a password") << false;
    QTest::newRow("nothing listening") << QStringLiteral("host=127.0.0.1 port=1 dbname=keldrin user=clan") << kPassword
                                       << QStringLiteral("connection refused") << false;
    QTest::newRow("password in the string") << QStringLiteral("postgresql://clan:hunter2@127.0.0.1/keldrin")
                                            << kPassword << QStringLiteral("holds a password") << false;
}

void TestTeamDatabase::refusedConnections()
{
    QFETCH(QString, connection);
    QFETCH(QString, password);
    QFETCH(QString, words);
    QFETCH(bool, passwordLogged);

    const int failuresBefore = passwordFailuresLogged();
    auto team = copy(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), QStringLiteral("eve"), password,
                     connection);
    QTRY_COMPARE(team->state(), TeamDatabase::State::Unreachable);
    QVERIFY2(team->problem().contains(words), qPrintable(team->problem()));
    QVERIFY(!team->problem().contains(QLatin1String("hunter2")));
    if (!password.isEmpty())
        QVERIFY(!team->problem().contains(password));
    if (!passwordLogged)
        return;
    QTRY_COMPARE(passwordFailuresLogged(), failuresBefore + 1);
    // Not again before 30 s, however often the tick comes.
    for (int second = 1; second < TeamDatabase::kRetrySeconds; ++second)
        team->tick(m_now.addSecs(second));
    QTest::qWait(500);
    QCOMPARE(passwordFailuresLogged(), failuresBefore + 1);
    team->tick(m_now.addSecs(TeamDatabase::kRetrySeconds));
    QTRY_COMPARE(passwordFailuresLogged(), failuresBefore + 2);
    QCOMPARE(team->state(), TeamDatabase::State::Unreachable);
}

void TestTeamDatabase::silentServerDoesNotBlock()
{
    // A server that takes the connection and never answers: libpq waits in the worker, the caller's
    // thread goes on, and the wait ends with words after the string's connect_timeout.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString connection
        = QStringLiteral("host=127.0.0.1 port=%1 dbname=keldrin user=clan connect_timeout=2").arg(silent.serverPort());
    auto team = copy(QStringLiteral("silent"), QStringLiteral("eve"), kPassword, connection);
    QCOMPARE(team->state(), TeamDatabase::State::Connecting);
    QVERIFY(silent.waitForNewConnection(5000));
    QVERIFY(team->addBan(QStringLiteral("10.5.5.5"), QString(), m_now)); // the window's calls go on meanwhile
    QVERIFY(team->isBanned(QStringLiteral("10.5.5.5")));
    QCOMPARE(team->state(), TeamDatabase::State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(team->state(), TeamDatabase::State::Unreachable, 10000);
    QVERIFY2(team->problem().contains(QLatin1String("did not answer in time")), qPrintable(team->problem()));
}

void TestTeamDatabase::secondCopyWaitsForTheSchema()
{
    // The superuser holds the schema's lock, as a first copy does while it creates the tables.
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("BEGIN")));
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("SELECT pg_advisory_xact_lock(1262832708)")));
    auto first = copy(QStringLiteral("first"), QStringLiteral("alice"));
    auto second = copy(QStringLiteral("second"), QStringLiteral("bob"));
    QTest::qWait(1000);
    QCOMPARE(first->state(), TeamDatabase::State::Connecting);
    QCOMPARE(second->state(), TeamDatabase::State::Connecting);
    QVERIFY(
        m_server->valueAsSuperuser(kDatabase, QStringLiteral("SELECT to_regclass('keldrin_meta') IS NULL")).toBool());
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("COMMIT")));
    // Both then start together on the freed lock: one creates, the other finds the tables made.
    QVERIFY(online(*first));
    QVERIFY(online(*second));
    QCOMPARE(m_server->valueAsSuperuser(kDatabase, QStringLiteral("SELECT value FROM keldrin_meta")).toString(),
             QString::number(TeamDatabase::kSchemaVersion));

    // A schema from a newer copy is left alone, and said.
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("UPDATE keldrin_meta SET value = '99'")));
    auto older = copy(QStringLiteral("older"), QStringLiteral("carol"));
    QTRY_COMPARE(older->state(), TeamDatabase::State::Unreachable);
    QVERIFY2(older->problem().contains(QLatin1String("newer Keldrin")), qPrintable(older->problem()));
    QCOMPARE(m_server->valueAsSuperuser(kDatabase, QStringLiteral("SELECT value FROM keldrin_meta")).toString(),
             QStringLiteral("99"));
}

void TestTeamDatabase::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("stored");

    QTest::newRow("quotes") << QStringLiteral("O'Brien \"x\"") << QStringLiteral("o'brien \"")
                            << QStringLiteral("O'Brien \"x\"");
    QTest::newRow("statement end and comment")
        << QStringLiteral("x'); DROP TABLE keldrin_players; --") << QStringLiteral("drop table")
        << QStringLiteral("x'); DROP TABLE keldrin_players; --");
    QTest::newRow("percent is a letter") << QStringLiteral("100%Pure") << QStringLiteral("0%p")
                                         << QStringLiteral("100%Pure");
    QTest::newRow("underscore is a letter") << QStringLiteral("a_b") << QStringLiteral("a_b") << QStringLiteral("a_b");
    QTest::newRow("braces and backslash as in an array")
        << QStringLiteral("{\\\"},") << QStringLiteral("{\\\"},") << QStringLiteral("{\\\"},");
    QTest::newRow("NUL kept as a replacement character") << QStringLiteral("nul") + QChar(0) + QStringLiteral("byte")
                                                         << QStringLiteral("byte") << QStringLiteral("nul\uFFFDbyte");
    QTest::newRow("letters outside the code page")
        << QStringLiteral("Ж^2Ölçü") << QStringLiteral("жölçü") << QStringLiteral("Ж^2Ölçü");
    QTest::newRow("long name kept to 256 characters")
        << QString(10000, u'L') << QString(50, u'l') << QString(256, u'L');
}

void TestTeamDatabase::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, search);
    QFETCH(QString, stored);

    auto team = copy(QStringLiteral("hostile"), QStringLiteral("alice"));
    QVERIFY(online(*team));
    team->recordTable(QStringLiteral("Arena"),
                      {{name, QStringLiteral("10.3.0.1")}, {QStringLiteral("Plain"), QStringLiteral("10.3.0.2")}},
                      m_now);
    QTRY_COMPARE(team->pendingCount(), 0);
    QCOMPARE(team->state(), TeamDatabase::State::Online);
    qint64 total = 0;
    const QList<PlayerRecord> found = this->search(*team, search, &total);
    QCOMPARE(found.size(), 1);
    QCOMPARE(total, 1);
    QCOMPARE(found.first().name, stored);
    QCOMPARE(this->search(*team, QStringLiteral("plain")).size(), 1);
}

void TestTeamDatabase::maliciousTeamMember()
{
    auto team = copy(QStringLiteral("victim"), QStringLiteral("alice"));
    QVERIFY(online(*team));
    // Rows written straight into the team database, past every check a copy makes.
    const QString insert
        = QStringLiteral("INSERT INTO keldrin_bans (entry, added_by, added_at, reason) VALUES (?, ?, now(), ?)");
    const QString huge(5 * 1024 * 1024, u'R');
    for (const QString& entry : {QStringLiteral("*"), QStringLiteral(""), QStringLiteral("1*"), QStringLiteral(":*"),
                                 QStringLiteral(" 10.0.0.1"), QStringLiteral("10.0.0.1; DROP TABLE x")})
        QVERIFY2(m_server->execAsSuperuser(kDatabase, insert, {entry, QStringLiteral("mallory"), QStringLiteral("")}),
                 qPrintable(m_server->error()));
    QVERIFY(m_server->execAsSuperuser(kDatabase, insert, {QStringLiteral("10.4.4.4"), huge, huge}));
    QTRY_COMPARE(team->refusedBans().size(), 6);
    QCOMPARE(team->bans().size(), 1);
    QVERIFY(team->isBanned(QStringLiteral("10.4.4.4")));
    QCOMPARE(team->bans().first().reason.size(), 500);
    QCOMPARE(team->bans().first().addedBy.size(), 64);
    for (const QString& ip : {QStringLiteral("1.2.3.4"), QStringLiteral("10.0.0.1"), QStringLiteral("::1")})
        QVERIFY2(!team->isBanned(ip), qPrintable(ip));
    bool everyAddressSaid = false;
    for (const RefusedTeamBan& refused : team->refusedBans())
        everyAddressSaid
            = everyAddressSaid || (refused.ban.entry == u'*' && refused.why == QLatin1String("matches every address"));
    QVERIFY(everyAddressSaid);
    QString why;
    QVERIFY(!team->addBan(QStringLiteral("*"), QString(), m_now, &why));
    QCOMPARE(why, QStringLiteral("matches every address"));
}

void TestTeamDatabase::memberHoldsLocksForever()
{
    auto alice = copy(QStringLiteral("locked-online"), QStringLiteral("alice"));
    QVERIFY2(online(*alice), qPrintable(alice->problem()));
    // A member's open transaction that never ends, holding the players' table and the schema's lock,
    // while the role and the database ask for no timeout of their own.
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("ALTER ROLE clan SET lock_timeout = 0")));
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("BEGIN")));
    QVERIFY(
        m_server->execAsSuperuser(kDatabase, QStringLiteral("LOCK TABLE keldrin_players IN ACCESS EXCLUSIVE MODE")));
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("SELECT pg_advisory_xact_lock(1262832708)")));

    QSignalSpy answered(alice.get(), &TeamDatabase::searchFinished);
    alice->search(QStringLiteral("anyone"));
    auto bob = copy(QStringLiteral("locked-connecting"), QStringLiteral("bob"));
    // Said in words after a while, not waited for for ever: a search, and a copy setting up.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 20000);
    QVERIFY2(answered.first().at(3).toString().contains(QLatin1String("locked")),
             qPrintable(answered.first().at(3).toString()));
    QTRY_COMPARE_WITH_TIMEOUT(bob->state(), TeamDatabase::State::Unreachable, 20000);
    QVERIFY2(bob->problem().contains(QLatin1String("locked")), qPrintable(bob->problem()));

    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("ROLLBACK")));
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("ALTER ROLE clan RESET lock_timeout")));
    m_now = m_now.addSecs(TeamDatabase::kRetrySeconds);
    bob->tick(m_now);
    QVERIFY(online(*bob));
}

void TestTeamDatabase::clockGoesBack()
{
    QVERIFY(m_server->stop());
    auto team = copy(QStringLiteral("clock"), QStringLiteral("alice"));
    QTRY_COMPARE(team->state(), TeamDatabase::State::Unreachable);
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // The system clock is put back an hour: the retry comes 30 s after, by the clock as it is now.
    const QDateTime back = m_now.addSecs(-3600);
    for (int second = 0; second < TeamDatabase::kRetrySeconds; ++second)
        team->tick(back.addSecs(second));
    QTest::qWait(300);
    QCOMPARE(team->state(), TeamDatabase::State::Unreachable);
    team->tick(back.addSecs(TeamDatabase::kRetrySeconds));
    QVERIFY2(online(*team), qPrintable(team->problem()));
}

void TestTeamDatabase::forgedNotificationsReadNothing()
{
    // Every statement of the role in the server's log, to count the reads of the whole list.
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("ALTER ROLE clan SET log_statement = 'all'")));
    auto team = copy(QStringLiteral("forged"), QStringLiteral("alice"));
    QVERIFY(online(*team));
    QVERIFY(team->addBan(QStringLiteral("10.8.0.1"), QStringLiteral("wallhack"), m_now));
    QTRY_COMPARE(team->pendingCount(), 0);
    const QString readAll = QStringLiteral("FROM keldrin_bans");
    QTRY_VERIFY(m_server->log().count(readAll) >= 2); // at the connect and after the ban
    QTest::qWait(500);
    const qsizetype reads = m_server->log().count(readAll);
    const QString wal = m_folders.filePath(QStringLiteral("forged/") + QLatin1String(TeamDatabase::kLocalFileName)
                                           + QStringLiteral("-wal"));
    const QDateTime written = QFileInfo(wal).lastModified();
    QVERIFY(written.isValid());

    // A member notifies the channel over and over with junk: the version is read, not the list.
    for (int i = 0; i < 50; ++i)
        QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("NOTIFY keldrin_bans, 'junk'")));
    // ... and bumps the version with no change: the list is read, and the same list is not written again.
    QVERIFY(m_server->execAsSuperuser(
        kDatabase, QStringLiteral("UPDATE keldrin_ban_state SET version = version + 1; NOTIFY keldrin_bans")));
    QTRY_COMPARE(m_server->log().count(readAll), reads + 1);
    QTest::qWait(500);
    QCOMPARE(m_server->log().count(readAll), reads + 1);
    QCOMPARE(QFileInfo(wal).lastModified(), written);
    QCOMPARE(team->bans().size(), 1);
    QVERIFY(m_server->execAsSuperuser(kDatabase, QStringLiteral("ALTER ROLE clan RESET log_statement")));
}

void TestTeamDatabase::senderRowRunAhead()
{
    auto team = copy(QStringLiteral("ahead"), QStringLiteral("alice"));
    QVERIFY(online(*team));
    QVERIFY(team->addBan(QStringLiteral("10.8.0.1"), QString(), m_now));
    QTRY_COMPARE(team->pendingCount(), 0);
    // A member (or an old copy of this settings folder elsewhere) moves this copy's place in its outbox on.
    QVERIFY(
        m_server->execAsSuperuser(kDatabase, QStringLiteral("UPDATE keldrin_senders SET last_seq = last_seq + 1000")));
    QVERIFY(team->addBan(QStringLiteral("10.8.0.2"), QString(), m_now.addSecs(1)));
    team->recordTable(QStringLiteral("Arena"), {{QStringLiteral("Later"), QStringLiteral("10.8.0.3")}},
                      m_now.addSecs(2));
    QTRY_COMPARE(team->pendingCount(), 0);
    QCOMPARE(m_server->valueAsSuperuser(kDatabase, QStringLiteral("SELECT count(*) FROM keldrin_bans")).toInt(), 2);
    QCOMPARE(search(*team, QStringLiteral("later")).size(), 1);
}

QTEST_GUILESS_MAIN(TestTeamDatabase)
#include "tst_teamdatabase.moc"
