// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "records/PlayerRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace keldrin;

namespace {

// Tests the player records store on real SQLite files: recording tables, searching, watching
// addresses, upgrading an older file and leaving alone what is not its own. Before each test init
// sets a path in a temporary folder shared by the whole run, and openStore opens a store there;
// destroying that store releases the file, so a test can open it again and see what was kept.
// Where a test prepares or inspects a file behind the store's back, it uses a named Qt SQL
// connection that is closed and removed before a store opens the file. Times that are compared
// count from this fixed UTC moment.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);

// Taken before and after a store has tried a file, equal hashes show that not one byte changed. A
// file that cannot be opened gives an empty array.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One field of every record, sorted.
QStringList sortedField(const QList<PlayerRecord>& records, QString PlayerRecord::*field)
{
    QStringList found;
    for (const PlayerRecord& r : records)
        found << r.*field;
    // Sorting frees the comparison from the order of the search. Duplicates stay in, so a record
    // found twice makes the lists differ.
    found.sort();
    return found;
}

QStringList names(const QList<PlayerRecord>& records)
{
    return sortedField(records, &PlayerRecord::name);
}

QStringList addresses(const QList<PlayerRecord>& records)
{
    return sortedField(records, &PlayerRecord::ip);
}

// A status table as a server sends it: header, map line, titles, rule, rows, closing empty line.
QString statusTable(const QStringList& rows)
{
    // Each \xff escape ends where it should, because neither a backslash nor the p of "print" is a
    // hex digit; in this UTF-16 literal it is one character, U+00FF.
    QString table = QStringLiteral("\xff\xff\xff\xffprint\r\nmap: dm/mohdm1\r\n"
                                   "num score ping name            lastmsg address               qport rate\r\n"
                                   "--- ----- ---- --------------- ------- --------------------- ----- -----\r\n");
    for (const QString& row : rows)
        table += row + QStringLiteral("\r\n");
    return table + QStringLiteral("\r\n");
}

QString resourceText(const QString& path)
{
    // An unreadable resource gives an empty string, which then fails as a statement when it is
    // run.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a query on the store's file answers, through a connection of its own.
QVariant ask(const QString& path, const QString& sql)
{
    // Declared outside the inner block: the connection and query objects must be gone before
    // removeDatabase, or Qt warns that the connection is still in use.
    QVariant answer;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ask"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // Without a row the answer is the error text. A statement that succeeds and returns no
            // rows therefore answers with an empty string, which the trigram index check relies
            // on.
            if (query.exec(sql) && query.next())
                answer = query.value(0);
            else
                answer = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ask"));
    return answer;
}

QList<SeenPlayer> numberedPlayers(int from, int count)
{
    QList<SeenPlayer> players;
    for (int i = from; i < from + count; ++i)
        players.append({QStringLiteral("player%1").arg(i), QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256)});
    return players;
}

} // namespace

class TestPlayerRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set anew by init; valid within the test that is running.
    QString m_path;

    // Opens the test's own file unless a path is given. A failed open is logged and the store
    // returned all the same, so the test's own checks must notice it.
    std::unique_ptr<PlayerRecords> openStore(const QString& path = {})
    {
        auto store = std::make_unique<PlayerRecords>();
        if (!store->open(path.isEmpty() ? m_path : path))
            qWarning("open: %s", qPrintable(store->problem()));
        return store;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each of its data rows.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
        // The rows of one test share its function name and so its path; without the removal a row
        // would find the records of the row before.
        QFile::remove(m_path);
    }

    // Nothing is loaded or written until a table or a question needs the file; then nothing is lost.
    void openedOnlyWhenNeeded()
    {
        {
            PlayerRecords store;
            store.openWhenNeeded(m_path);
            // Being told the path creates no file yet; the first recorded table does.
            QVERIFY(!QFileInfo::exists(m_path));
            store.recordTable(QStringLiteral("alpha"), {{QStringLiteral("Mallory"), QStringLiteral("10.9.8.7")}},
                              QDateTime::currentDateTimeUtc());
            QVERIFY(QFileInfo::exists(m_path));
            QCOMPARE(store.search(QStringLiteral("mallory")).size(), 1);
        }
        PlayerRecords asked; // the next start, asked whether its records are there
        asked.openWhenNeeded(m_path);
        // The question itself makes the store open the file: nothing was recorded or searched
        // before it.
        QVERIFY(asked.isOpen());
        QCOMPARE(asked.search(QStringLiteral("10.9.8.7")).size(), 1);
    }

    // Each name is recorded beside a bystander, and the search text must find that name alone. The
    // names hold quotes, wildcards, control characters and operators that would change a query if
    // they were taken as part of it.
    void hostileNamesKeptAndFound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::newRow("double quote") << QStringLiteral("a\"b\"c") << QStringLiteral("\"b\"");
        QTest::newRow("single quote") << QStringLiteral("O'Neil') --") << QStringLiteral("'neil')");
        QTest::newRow("statement") << QStringLiteral("x; DROP TABLE players; --") << QStringLiteral("; drop table");
        QTest::newRow("percent") << QStringLiteral("100%Pure") << QStringLiteral("0%p");
        QTest::newRow("underscore") << QStringLiteral("the_one") << QStringLiteral("e_o");
        // The search text lies behind the NUL, so a name cut off there would not be found.
        QTest::newRow("nul") << QStringLiteral("nul") + QChar(0) + QStringLiteral("byte") << QStringLiteral("byte");
        QTest::newRow("control bytes") << QStringLiteral("\x01\x07\tbell\x1b[0m") << QStringLiteral("bell\x1b[");
        // Names are searched without their colour codes: ^1 and ^7 drop out, and "evilguy" matches
        // what is left, in any letter case.
        QTest::newRow("colour codes") << QStringLiteral("^1Evil^7Guy^") << QStringLiteral("evilguy");
        QTest::newRow("colour codes in the search") << QStringLiteral("EvilGuy") << QStringLiteral("^2EVIL^3guy");
        QTest::newRow("80 characters") << QString(80, u'w') + QStringLiteral("end") << QString(70, u'W');
        // SQLite's built-in case folding covers ASCII letters alone, so this row needs folding
        // done by Unicode rules.
        QTest::newRow("cyrillic, folded") << QStringLiteral("Игрок") << QStringLiteral("ИГРО");
        QTest::newRow("outside the basic plane") << QStringLiteral("🎮gamer🎮") << QStringLiteral("r🎮");
        // In a full-text query OR, NEAR and the star are operators; here they must be sought as
        // plain text.
        QTest::newRow("fts operators") << QStringLiteral("a OR b NEAR(c) *") << QStringLiteral("or b near(");
        // Two letters are fewer than a trigram, so an index of trigrams cannot answer this search
        // by itself.
        QTest::newRow("two letters") << QStringLiteral("Zq player") << QStringLiteral("zq");
    }
    void hostileNamesKeptAndFound()
    {
        QFETCH(QString, name);
        QFETCH(QString, search);
        {
            auto store = openStore();
            QVERIFY(store->isWritable());
            store->recordTable(
                QStringLiteral("srv"),
                {{name, QStringLiteral("10.0.0.1")}, {QStringLiteral("bystander"), QStringLiteral("10.0.0.2")}},
                kStart);
        }
        // Kept in the file as sent, and found after the store is opened again.
        auto store = openStore();
        // Starts at a value no count can have, so the check below also shows that search has
        // filled it in.
        qint64 total = -1;
        const QList<PlayerRecord> found = store->search(search, 200, &total);
        QCOMPARE(names(found), QStringList {name});
        QCOMPARE(total, 1);
        // The full name must work as a search text as well. value(0) gives an empty record when
        // nothing was found, where first() would not be allowed.
        QCOMPARE(store->search(name).value(0).name, name);
        QCOMPARE(store->namesFromAddress(QStringLiteral("10.0.0.1")), QStringList {name});
    }

    // As an SQL LIKE pattern "%" would match all six names of the table, and "a_b" every one but
    // "ab". Each row expects the single name that holds the characters themselves.
    void wildcardsAreLetters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("percent alone") << QStringLiteral("%") << QStringList {QStringLiteral("a%b")};
        QTest::newRow("underscore alone") << QStringLiteral("_") << QStringList {QStringLiteral("a_b")};
        QTest::newRow("percent among letters") << QStringLiteral("a%b") << QStringList {QStringLiteral("a%b")};
        QTest::newRow("underscore among letters") << QStringLiteral("a_b") << QStringList {QStringLiteral("a_b")};
        // It ends in a star as an address range does, but "a" begins no address here, so the text
        // is looked for in names.
        QTest::newRow("star") << QStringLiteral("a*") << QStringList {QStringLiteral("a*b")};
        QTest::newRow("backslash") << QStringLiteral("\\") << QStringList {QStringLiteral("a\\b")};
    }
    void wildcardsAreLetters()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        auto store = openStore();
        QList<SeenPlayer> table;
        for (const char* name : {"a%b", "a_b", "axb", "ab", "a*b", "a\\b"})
            table.append({QString::fromLatin1(name), QStringLiteral("10.0.0.1")});
        store->recordTable(QStringLiteral("srv"), table, kStart);
        QCOMPARE(names(store->search(search)), expected);
    }

    void addressesAndRanges_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact address") << QStringLiteral("10.1.2.3") << QStringList {QStringLiteral("10.1.2.3")};
        QTest::newRow("exact with blanks") << QStringLiteral(" 10.1.2.3 ") << QStringList {QStringLiteral("10.1.2.3")};
        QTest::newRow("last part") << QStringLiteral("10.1.2.*")
                                   << QStringList {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.30")};
        QTest::newRow("two parts") << QStringLiteral("10.1.*")
                                   << QStringList {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.30"),
                                                   QStringLiteral("10.1.9.9")};
        QTest::newRow("unfinished part, as the ban list reads it")
            << QStringLiteral("10.1*")
            << QStringList {QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.30"), QStringLiteral("10.1.9.9"),
                            QStringLiteral("10.10.0.1")};
        QTest::newRow("ipv6 range, any case")
            << QStringLiteral("2001:DB8:*") << QStringList {QStringLiteral("2001:db8::1")};
        // The address is recorded in small letters, and the search must fold its own text to
        // match.
        QTest::newRow("ipv6 exact, any case")
            << QStringLiteral("2001:DB8::1") << QStringList {QStringLiteral("2001:db8::1")};
        QTest::newRow("no such address") << QStringLiteral("10.1.2.4") << QStringList {};
    }
    void addressesAndRanges()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        auto store = openStore();
        QList<SeenPlayer> table;
        for (const char* ip : {"10.1.2.3", "10.1.2.30", "10.1.9.9", "10.10.0.1", "11.1.2.3", "2001:db8::1"})
            table.append({QStringLiteral("p") + QString::fromLatin1(ip), QString::fromLatin1(ip)});
        store->recordTable(QStringLiteral("srv"), table, kStart);
        qint64 total = -1;
        QCOMPARE(addresses(store->search(search, 200, &total)), expected);
        // The limit of 200 is far above the six recorded addresses, so the list is not cut and
        // must agree with the total.
        QCOMPARE(total, expected.size());
    }

    void newestFirst()
    {
        auto store = openStore();
        // More matches than a search sorts: it reads the newest records until it has enough.
        for (int i = 0; i < 2500; ++i)
            store->recordTable(
                QStringLiteral("srv"),
                {{QStringLiteral("player%1").arg(i), QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256)}},
                kStart.addSecs(i));
        // Covers long and short name parts, wide and narrow address ranges, and an empty search,
        // which matches every record.
        for (const QString& search : {QStringLiteral("player"), QStringLiteral("pl"), QStringLiteral("10.0.*"),
                                      QStringLiteral("player24"), QStringLiteral("10.0.9.*"), QString()}) {
            qint64 total = 0;
            const QList<PlayerRecord> found = store->search(search, 5, &total);
            QVERIFY2(found.size() == 5, qPrintable(search));
            // Every record has a second of its own, so there are no ties and the times must fall
            // strictly.
            for (qsizetype i = 1; i < found.size(); ++i)
                QVERIFY2(found.at(i - 1).lastSeen > found.at(i).lastSeen, qPrintable(search));
            QVERIFY2(found.first().lastSeen == kStart.addSecs(2499) || search.endsWith(QLatin1String("24"))
                         || search.startsWith(QLatin1String("10.0.9")),
                     qPrintable(search));
        }
        qint64 total = 0;
        store->search(QStringLiteral("player"), 5, &total);
        // The total counts all matches, although the list was cut to five.
        QCOMPARE(total, 2500);
        QCOMPARE(store->search(QStringLiteral("player24"), 5, &total).first().name, QStringLiteral("player2499"));
        QCOMPARE(total, 111); // 24, 240 to 249, 2400 to 2499
    }

    // The totals count records, not names: each matching name has two addresses on three servers,
    // so six records. "r6" is in 11 names, player6 and player60 to player69, which makes 66.
    void partsCountEveryRecordOfAName_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("total");
        QTest::newRow("a part of three letters or more") << QStringLiteral("player") << qint64(2 * 3 * 70);
        QTest::newRow("a part too short for trigrams") << QStringLiteral("r6") << qint64(2 * 3 * 11); // 6, 60 to 69
        QTest::newRow("one character") << QStringLiteral("9") << qint64(2 * 3 * 7); // 9, 19 to 69
        QTest::newRow("a rare part") << QStringLiteral("yer69") << qint64(2 * 3);
        QTest::newRow("nowhere") << QStringLiteral("zz") << qint64(0);
    }
    void partsCountEveryRecordOfAName()
    {
        QFETCH(QString, search);
        QFETCH(qint64, total);
        auto store = openStore();
        // 70 names, each from two addresses on three servers, every table seen twice: the second
        // time updates records and makes no new name.
        for (int round = 0; round < 2; ++round) {
            for (const QString& server : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
                // The 70 names arrive in two tables, numbers 0 to 63 and then 64 to 69.
                for (int from : {0, 64}) {
                    QList<SeenPlayer> players = numberedPlayers(from, from == 0 ? 64 : 6);
                    // A copy with the same names moved to 10.2 addresses. Joined with the
                    // originals, the larger table has 128 rows, in which each name stands twice.
                    QList<SeenPlayer> elsewhere = players;
                    for (SeenPlayer& p : elsewhere)
                        p.ip.replace(QLatin1String("10.1."), QLatin1String("10.2."));
                    store->recordTable(server, players + elsewhere, kStart.addSecs(round * 10));
                }
            }
        }
        // The limit of 1000 is above the largest total, 420, so every match is returned and the
        // records can be checked one by one.
        qint64 counted = -1;
        const QList<PlayerRecord> found = store->search(search, 1000, &counted);
        QCOMPARE(counted, total);
        QCOMPARE(found.size(), total);
        // A table count of 2 shows that the second round updated the record and did not add
        // another.
        for (const PlayerRecord& r : found)
            QVERIFY2(plainPlayerName(r.name).contains(search) && r.tables == 2, qPrintable(r.name));
    }

    // The two tables overlap: player0 and player1, then player1 and player2. Both must be written,
    // in order, by the first open.
    void tablesBeforeTheFirstOpenAreKept()
    {
        PlayerRecords store;
        QSignalSpy joined(&store, &PlayerRecords::watchedPlayerJoined);
        store.recordTable(QStringLiteral("srv"), numberedPlayers(0, 2), kStart);
        store.recordTable(QStringLiteral("srv"), numberedPlayers(1, 2), kStart.addSecs(10));
        QVERIFY(store.open(m_path));
        qint64 total = 0;
        const QList<PlayerRecord> found = store.search(QStringLiteral("player"), 200, &total);
        QCOMPARE(total, 3);
        QCOMPARE(found.last().name, QStringLiteral("player0")); // the oldest
        // The held tables keep the times they were recorded with: player1 has the first table's
        // time as first seen and the second's as last seen, not the moment of opening.
        for (const PlayerRecord& r : found) {
            if (r.name == QLatin1String("player1")) {
                QCOMPARE(r.tables, 2);
                QCOMPARE(r.firstSeen, kStart);
                QCOMPARE(r.lastSeen, kStart.addSecs(10));
            }
        }
        // Opened once, the store no longer holds tables while it is closed.
        store.close();
        // Goes to a closed store that has been open before, so it is dropped and must be missing
        // after the next open.
        store.recordTable(QStringLiteral("srv"), numberedPlayers(5, 1), kStart.addSecs(20));
        QVERIFY(store.open(m_path));
        QVERIFY(store.search(QStringLiteral("player5")).isEmpty());
    }

    void firstVersionUpgradedInPlace()
    {
        // A file as the first version wrote it: its setup, and records fed to the trigram index by
        // its trigger, the statements taken from the store's own resources.
        PlayerRecords resources; // registers them
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
            // Sorted by name, because the setup statements run in the order of their file names.
            const QStringList setup = QDir(QStringLiteral(":/records/sql/1"))
                                          .entryList({QStringLiteral("setup_*.sql")}, QDir::Files, QDir::Name);
            // A missing resource would leave an incomplete old file and a misleading result later,
            // so the count is checked first.
            QCOMPARE(setup.size(), 7);
            for (const QString& name : setup)
                QVERIFY2(query.exec(resourceText(QStringLiteral(":/records/sql/1/") + name)),
                         qPrintable(query.lastError().text()));
            // The store reads this number to tell which layout a file has and whether to upgrade
            // it.
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 1")));
            QVERIFY(query.prepare(resourceText(QStringLiteral(":/records/sql/1/record_player.sql"))));
            for (const SeenPlayer& p : numberedPlayers(0, 3)) {
                // Values are bound by position, so the order must follow the statement: plain
                // name, name as sent, address, server, first seen, last seen. Both times are
                // equal, as after a single sighting.
                query.addBindValue(plainPlayerName(p.name));
                query.addBindValue(p.name);
                query.addBindValue(p.ip);
                query.addBindValue(QStringLiteral("old"));
                query.addBindValue(kStart.toMSecsSinceEpoch());
                query.addBindValue(kStart.toMSecsSinceEpoch());
                QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            }
            // Notes and watch marks are entered by hand and cannot be gathered again from servers,
            // so the upgrade must carry them over.
            QVERIFY(
                query.exec(QStringLiteral("INSERT INTO addresses (ip, note, watched) VALUES ('10.1.0.1', 'kept', 1)")));
            // Ends the statement before the connection closes; an active one can keep the SQLite
            // file open.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));
        // Shows that the old trigger is really there, so that finding none after the upgrade means
        // something.
        QCOMPARE(ask(m_path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")).toInt(), 1);

        {
            auto store = openStore();
            QVERIFY(store->isWritable());
            QCOMPARE(store->problem(), QString());
            // A part from the middle of the names, so old records must be found by more than their
            // beginnings.
            QCOMPARE(names(store->search(QStringLiteral("layer"))), (QStringList {"player0", "player1", "player2"}));
            QCOMPARE(store->note(QStringLiteral("10.1.0.1")), QStringLiteral("kept"));
            QVERIFY(store->isWatched(QStringLiteral("10.1.0.1")));
            // An old player seen again, and new ones, in one table.
            QList<SeenPlayer> table = numberedPlayers(2, 3);
            table.append({QStringLiteral("Newcomer"), QStringLiteral("10.9.0.1")});
            store->recordTable(QStringLiteral("old"), table, kStart.addSecs(10));
            // The same table again updates records but must add no name and no count in the names
            // table.
            store->recordTable(QStringLiteral("old"), table, kStart.addSecs(20));
            qint64 total = 0;
            const QList<PlayerRecord> found = store->search(QStringLiteral("layer"), 200, &total);
            QCOMPARE(total, 5);
            QCOMPARE(names(found), (QStringList {"player0", "player1", "player2", "player3", "player4"}));
            QCOMPARE(found.first().lastSeen, kStart.addSecs(20));
            QCOMPARE(names(store->search(QStringLiteral("comer"))), QStringList {QStringLiteral("Newcomer")});
        }
        // The store was destroyed with the block above, so this connection sees the finished file.
        QCOMPARE(ask(m_path, QStringLiteral("PRAGMA user_version")).toInt(), 2);
        // The records' own index and its trigger are gone; the names hold each plain name once.
        QCOMPARE(ask(m_path,
                     QStringLiteral(
                         "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' OR name LIKE 'players_plain%'"))
                     .toInt(),
                 0);
        QCOMPARE(ask(m_path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Each name counts one record although some were seen in several tables: address and
        // server stayed the same.
        QCOMPARE(
            ask(m_path,
                QStringLiteral(
                    "SELECT group_concat(n, ' ') FROM (SELECT plain || '=' || records AS n FROM names ORDER BY plain)"))
                .toString(),
            QStringLiteral("newcomer=1 player0=1 player1=1 player2=1 player3=1 player4=1"));
        // The trigram index holds every name once, old and new: its own check compares it with them.
        const QVariant check
            = ask(m_path, QStringLiteral("INSERT INTO names_plain (names_plain, rank) VALUES ('integrity-check', 1)"));
        // SQLite's full-text check reports a mismatch between index and content as an error and
        // returns no row, so an empty answer means that they agree.
        QVERIFY2(check.toString().isEmpty(), qPrintable(check.toString()));
        // Opened again, nothing is upgraded twice.
        auto again = openStore();
        QVERIFY(again->isWritable());
        QCOMPARE(again->search(QStringLiteral("player")).size(), 5);
    }

    // A record is known by the name as sent, the address and the server together; a change in any
    // one of them makes another record.
    void oneRecordPerNameAddressAndServer()
    {
        auto store = openStore();
        const QList<SeenPlayer> table {{QStringLiteral("Evil^1Guy"), QStringLiteral("10.0.0.1")}};
        for (int i = 0; i < 3; ++i)
            store->recordTable(QStringLiteral("alpha"), table, kStart.addSecs(10 * i));
        store->recordTable(QStringLiteral("beta"), table, kStart.addSecs(5));
        store->recordTable(QStringLiteral("alpha"), {{QStringLiteral("Evil^2Guy"), QStringLiteral("10.0.0.1")}},
                           kStart.addSecs(7));
        store->recordTable(QStringLiteral("alpha"), {{QStringLiteral("Evil^1Guy"), QStringLiteral("10.0.0.9")}},
                           kStart.addSecs(8));

        const QList<PlayerRecord> found = store->search(QStringLiteral("evilguy"));
        // One each for the repeated sighting, the other server, the other colour code and the
        // other address. All four share the plain name "evilguy".
        QCOMPARE(found.size(), 4);
        const PlayerRecord& stayed = found.first(); // the newest
        QCOMPARE(stayed.name, QStringLiteral("Evil^1Guy"));
        QCOMPARE(stayed.server, QStringLiteral("alpha"));
        QCOMPARE(stayed.ip, QStringLiteral("10.0.0.1"));
        QCOMPARE(stayed.firstSeen, kStart);
        // The last of the three equal tables came at 20 seconds. The sightings at 5, 7 and 8
        // seconds belong to other records and leave this one's times and count alone.
        QCOMPARE(stayed.lastSeen, kStart.addSecs(20));
        QCOMPARE(stayed.tables, 3);
        // The second argument is left out of the answer. It is compared as sent, so the same name
        // in another colour is still listed.
        QCOMPARE(store->namesFromAddress(QStringLiteral("10.0.0.1"), QStringLiteral("Evil^1Guy")),
                 QStringList {QStringLiteral("Evil^2Guy")});
        // Here names are compared plain and in any letter case, and the given address is the one
        // left out.
        QCOMPARE(store->addressesOfName(QStringLiteral("EVILGUY"), QStringLiteral("10.0.0.1")),
                 QStringList {QStringLiteral("10.0.0.9")});
    }

    // Each row gives the lines of a status table and the players to be recorded from it, written
    // as name@address.
    void tableRows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("recorded"); // name@ip
        // CNCT in the place of the ping does not keep a player out. The port is cut from the
        // address, and a blank inside the name stays.
        QTest::newRow("playing and connecting")
            << QStringList {QStringLiteral("  0     5   48 Evil^1Guy         0 10.0.0.1:27960      1234 25000"),
                            QStringLiteral("  1     0 CNCT New Guy            0 10.0.0.2:27960      1234 25000")}
            << QStringList {QStringLiteral("Evil^1Guy@10.0.0.1"), QStringLiteral("New Guy@10.0.0.2")};
        // A zombie slot, a bot and a loopback player are passed over. The IPv6 address loses its
        // brackets and port and is put into small letters.
        QTest::newRow("zombie, bot and no address")
            << QStringList {QStringLiteral("  0     0 ZMBI                     0 10.0.0.1:27960      1234 25000"),
                            QStringLiteral("  1     0    0 Bot             0 bot                   1234 25000"),
                            QStringLiteral("  2     0    0 Host            0 loopback              1234 25000"),
                            QStringLiteral("  3     0   20 Real            0 [2001:DB8::5]:27960   1234 25000")}
            << QStringList {QStringLiteral("Real@2001:db8::5")};
        // The forged line claims slot 0, which Honest already has. Nobody can tell which line is
        // true, so nothing of the table is recorded, not even Honest.
        QTest::newRow("a slot listed twice by a name with a line feed")
            << QStringList {QStringLiteral("  0     5   48 Honest            0 10.0.0.1:27960      1234 25000"),
                            QStringLiteral("  1     5   48 Forger"),
                            QStringLiteral(
                                "  0     0    0 Framed          0 10.9.9.9:1         1 1       0 10.0.0.3:27960 1 1")}
            << QStringList {};
        // No game takes such a name; kept whole, every table of them would add as much to the index.
        QTest::newRow("a name of 2,000 letters") << QStringList {QStringLiteral("  0     5   48 ") + QString(2000, u'w')
                                                                 + QStringLiteral(" 0 10.0.0.1:27960      1234 25000")}
                                                 << QStringList {QString(256, u'w') + QStringLiteral("@10.0.0.1")};
        // The limit is 256 UTF-16 units and the emoji takes two, the 256th and 257th. Cutting at
        // the limit would leave half a surrogate pair, so the name ends after 255 letters.
        QTest::newRow("cut before a letter outside the basic plane, not inside it")
            << QStringList {QStringLiteral("  0     5   48 ") + QString(255, u'w')
                            + QStringLiteral("\U0001F3AEwww 0 10.0.0.1:27960      1234 25000")}
            << QStringList {QString(255, u'w') + QStringLiteral("@10.0.0.1")};
    }
    void tableRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, recorded);
        QStringList got;
        for (const SeenPlayer& p : recordedPlayers(statusTable(rows)))
            got << p.name + u'@' + p.ip;
        // Compared unsorted: the players must come in the order of the table.
        QCOMPARE(got, recorded);
    }

    void watchedPlayerJoinsOncePerVisit()
    {
        auto store = openStore();
        QSignalSpy joined(store.get(), &PlayerRecords::watchedPlayerJoined);
        const SeenPlayer him {QStringLiteral("Trouble"), QStringLiteral("10.6.6.6")};
        const SeenPlayer other {QStringLiteral("Calm"), QStringLiteral("10.0.0.1")};
        QVERIFY(store->setWatched(QStringLiteral("10.6.6.6"), true));
        QVERIFY(store->isWatched(QStringLiteral("10.6.6.6")));
        const QString a = QStringLiteral("alpha");
        store->recordTable(a, {other, him}, kStart);
        store->recordTable(a, {him, other}, kStart.addSecs(10));
        store->recordTable(a, {{QStringLiteral("Trouble2"), him.ip}}, kStart.addSecs(20)); // a new name, same visit
        QCOMPARE(joined.size(), 1);
        // The signal carries the server, the name and the address, with the name from the table in
        // which he first appeared.
        QCOMPARE(joined.at(0), (QVariantList {a, him.name, him.ip}));
        // A table or two without him (a part of the table lost, a reconnection, a hostile player
        // joining and leaving over and over) is still the same visit.
        for (int t = 30; t < 120; t += 20) {
            // He is missing at 30, 50, 70, 90 and 110 seconds and back ten seconds later each
            // time, so he is last seen at 120.
            store->recordTable(a, {other}, kStart.addSecs(t));
            store->recordTable(a, {him}, kStart.addSecs(t + 10));
        }
        QCOMPARE(joined.size(), 1);
        // Seven tables in a row without him, up to 190 seconds. When he returns at 200, 80 seconds
        // after he was last seen, it is a new visit.
        for (int t = 130; t <= 190; t += 10)
            store->recordTable(a, {other}, kStart.addSecs(t));
        store->recordTable(a, {him}, kStart.addSecs(200));
        store->recordTable(QStringLiteral("beta"), {him}, kStart.addSecs(200));
        // The first visit to alpha, the second one there, and one to beta: visits are counted for
        // each server apart.
        QCOMPARE(joined.size(), 3);
        QCOMPARE(joined.at(2).at(0).toString(), QStringLiteral("beta"));

        // Kept in the file, with the note.
        QVERIFY(store->setNote(QStringLiteral("10.6.6.6"), QStringLiteral("teamkills; 'warned'")));
        // The old store must be gone before the new one opens: a second store on the same file is
        // refused. Assigning openStore() directly would open the new one first.
        store.reset();
        store = openStore();
        QVERIFY(store->isWatched(QStringLiteral("10.6.6.6")));
        QCOMPARE(store->note(QStringLiteral("10.6.6.6")), QStringLiteral("teamkills; 'warned'"));
        QVERIFY(store->setWatched(QStringLiteral("10.6.6.6"), false));
        store.reset();
        store = openStore();
        QVERIFY(!store->isWatched(QStringLiteral("10.6.6.6")));
    }

    void unusableFileLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("kr3 settings\r\n[main]\r\n");
        // Long enough for a header and wrong in a single character, so comparing just the
        // beginning of the text would let it pass.
        QTest::newRow("almost the header") << QByteArray("SQLite format 2").append(200, '\0');
        // Shorter than an SQLite header, so reading the first bytes returns fewer than asked for.
        QTest::newRow("a short file") << QByteArray("SQL");
    }
    void unusableFileLeftAlone()
    {
        QFETCH(QByteArray, content);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Other tests leave their files in this folder, so the listing is compared with itself
        // later; a journal or side file made by the attempt would show.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
        PlayerRecords store;
        QSignalSpy problems(&store, &PlayerRecords::problemFound);
        QVERIFY(!store.open(m_path));
        QVERIFY(!store.isOpen());
        QCOMPARE(problems.size(), 1);
        QVERIFY(store.problem().contains(QLatin1String("not a player records database")));
        // After a refused open, recording and searching do nothing and give no error. The final
        // check on the signal shows that the problem is reported once, not again for every table.
        store.recordTable(QStringLiteral("srv"), {{QStringLiteral("x"), QStringLiteral("10.0.0.1")}}, kStart);
        QVERIFY(store.search(QStringLiteral("x")).isEmpty());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
        QCOMPARE(problems.size(), 1);
    }

    // Another program's SQLite file under this name is not taken over: no tables added, no journal
    // mode changed.
    void anotherProgramsDatabaseLeftAlone()
    {
        {
            auto other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            QSqlQuery query(other);
            // A real SQLite file with a foreign table: the header alone would be accepted, so the
            // store must look further before it changes anything.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE accounts (name TEXT, balance INTEGER)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO accounts VALUES ('x', 1)")));
            query.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        const QByteArray before = fileHash(m_path);
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);

        PlayerRecords store;
        QSignalSpy problems(&store, &PlayerRecords::problemFound);
        QVERIFY(!store.open(m_path));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(store.problem().contains(QLatin1String("not a player records database")), qPrintable(store.problem()));
        store.recordTable(QStringLiteral("srv"), {{QStringLiteral("x"), QStringLiteral("10.0.0.1")}}, kStart);
        // Closed before the hash is taken, so that anything written on closing would be seen too.
        store.close();
        QCOMPARE(fileHash(m_path), before);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), files);
    }

#ifdef Q_OS_UNIX
    // A named pipe in the database's place: reading its first bytes would wait for a writer, and the
    // program with it, before its window ever showed.
    void namedPipeLeftAlone()
    {
        QVERIFY(mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0);
        // -1 until open returns. Atomic, because the other thread writes it; the problem text is
        // read after that thread has ended.
        std::atomic<int> opened {-1};
        QString problem;
        // The store lives in a thread of its own so that a blocked open cannot hang the test. It
        // is also made there, since Qt's SQL connections belong to the thread that creates them.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            PlayerRecords store;
            opened = store.open(m_path) ? 1 : 0;
            problem = store.problem();
        }));
        thread->start();
        const bool finished = thread->wait(QDeadlineTimer(5000));
        if (!finished) {
            // A writer that comes and goes lets the blocked read end.
            ::close(::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK));
            // The thread uses this function's variables by reference, so it must end before they
            // go out of scope, even when the test is about to fail.
            thread->wait();
        }
        QVERIFY2(finished, "opening the records waited on the pipe");
        QCOMPARE(opened.load(), 0);
        QVERIFY2(problem.contains(QLatin1String("not a player records database")), qPrintable(problem));
        // The path must still be the pipe and not a regular file put in its place.
        QVERIFY(QFileInfo(m_path).exists() && !QFileInfo(m_path).isFile());
        for (const char* beside : {"-wal", "-journal", "-shm"})
            QVERIFY(!QFileInfo::exists(m_path + QLatin1String(beside)));
    }
#endif

    void newerVersionOpensReadOnly()
    {
        {
            auto store = openStore();
            store->recordTable(QStringLiteral("srv"), {{QStringLiteral("Old"), QStringLiteral("10.0.0.1")}}, kStart);
        }
        {
            auto later = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("later"));
            later.setDatabaseName(m_path);
            QVERIFY(later.open());
            QSqlQuery query(later);
            // Any number above the store's own version, 2 as the upgrade test shows, stands for a
            // later layout.
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 7")));
            query.finish();
            later.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("later"));
        const QByteArray before = fileHash(m_path);

        PlayerRecords store;
        QSignalSpy problems(&store, &PlayerRecords::problemFound);
        // Opening succeeds, but for reading only, and the reason is still reported once as a
        // problem.
        QVERIFY(store.open(m_path));
        QVERIFY(!store.isWritable());
        QCOMPARE(problems.size(), 1);
        QVERIFY(store.problem().contains(QLatin1String("newer version")));
        QCOMPARE(names(store.search(QStringLiteral("old"))), QStringList {QStringLiteral("Old")});
        // Recording is skipped without a word, since tables keep coming; setNote returns false, so
        // its caller can tell that nothing was saved.
        store.recordTable(QStringLiteral("srv"), {{QStringLiteral("New"), QStringLiteral("10.0.0.2")}}, kStart);
        QVERIFY(!store.setNote(QStringLiteral("10.0.0.1"), QStringLiteral("x")));
        store.close();
        QCOMPARE(fileHash(m_path), before);
        QCOMPARE(problems.size(), 1);
    }

    void folderThatCannotBeWritten()
    {
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Gives the permissions back however the function is left, by a failed check or a skip
        // too; otherwise the temporary folder could not be emptied.
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        // Permission bits do not bind every user or system, so a real file is tried. Where that
        // works, the test would prove nothing and is skipped.
        if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user writes into a read-only folder (root, or a system without folder permissions)");
        }
        PlayerRecords store;
        QSignalSpy problems(&store, &PlayerRecords::problemFound);
        QVERIFY(!store.open(folder + QStringLiteral("/") + QLatin1String(PlayerRecords::kFileName)));
        QCOMPARE(problems.size(), 1);
        store.recordTable(QStringLiteral("srv"), {{QStringLiteral("x"), QStringLiteral("10.0.0.1")}}, kStart);
        // The dropped table must not raise a second problem.
        QCOMPARE(problems.size(), 1);
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void folderThatIsNotThere()
    {
        PlayerRecords store;
        QSignalSpy problems(&store, &PlayerRecords::problemFound);
        QVERIFY(!store.open(m_dir.filePath(QStringLiteral("gone/PlayerRecords.db"))));
        QCOMPARE(problems.size(), 1);
        // The store must not create missing folders on the way to its file.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("gone"))));
    }

    void twoCopiesOnOneFile()
    {
        auto first = openStore();
        QVERIFY(first->isWritable());
        first->recordTable(QStringLiteral("srv"), {{QStringLiteral("One"), QStringLiteral("10.0.0.1")}}, kStart);

        PlayerRecords second;
        QSignalSpy problems(&second, &PlayerRecords::problemFound);
        // The file belongs to the first store while that one is open; the second is refused and
        // told why.
        QVERIFY(!second.open(m_path));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(second.problem().contains(QLatin1String("another copy")), qPrintable(second.problem()));
        // A store that was never opened holds such a table for later, but one whose open has
        // failed drops it: "Two" is missing from the final list.
        second.recordTable(QStringLiteral("srv"), {{QStringLiteral("Two"), QStringLiteral("10.0.0.2")}}, kStart);

        // The first goes on recording as before; once it is gone the file is anyone's.
        first->recordTable(QStringLiteral("srv"), {{QStringLiteral("Three"), QStringLiteral("10.0.0.3")}}, kStart);
        QCOMPARE(first->search(QStringLiteral("10.0.0.*")).size(), 2);
        first.reset();
        // The same store object can try again after a refusal, once the first has released the
        // file.
        QVERIFY(second.open(m_path));
        QCOMPARE(names(second.search(QStringLiteral("10.0.0.*"))),
                 (QStringList {QStringLiteral("One"), QStringLiteral("Three")}));
    }
};

// Runs under a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPlayerRecords)
#include "tst_playerrecords.moc"
