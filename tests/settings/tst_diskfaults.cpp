// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes that fail part-way (a disk that fills up) must leave the previous file as it was. A limit
// on the size of files this process may write stands in for a full disk: a write past it fails as
// it would with no space left, without needing a mount. The player records, written through SQLite,
// stop recording instead.
#include "TestFiles.h"
#include "records/PlayerRecords.h"
#include "settings/ListFile.h"
#include "settings/PrivateProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace keldrin;
using keldrin::test::fileBytes;
using keldrin::test::putFile;

namespace {

/// Files written while it lives cannot grow past limit bytes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit l = m_saved;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Sizes below the write buffer fail only when it is flushed; larger ones while writing.
    void failedWriteKeepsThePreviousFile_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("items");
        QTest::newRow("list file, small (fails at flush)") << true << 3;
        QTest::newRow("list file, large (fails while writing)") << true << 5000;
        QTest::newRow("settings file, small (fails at flush)") << false << 3;
        QTest::newRow("settings file, large (fails while writing)") << false << 2000;
    }
    void failedWriteKeepsThePreviousFile()
    {
        QFETCH(bool, list);
        QFETCH(int, items);
        const QString path = dir.filePath(list ? QStringLiteral("BAN.txt") : QStringLiteral("kr3.ini"));
        const QByteArray before = list ? QByteArray("10.0.0.1\r\n") : QByteArray("[Main]\r\nServer=a:1\r\n");
        putFile(path, before);
        bool saved = true;
        {
            const FileSizeLimit full(before.size());
            if (list) {
                QStringList lines;
                for (int i = 0; i < items; ++i)
                    lines << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
                saved = SaveList(path, lines);
            } else {
                QList<PrivateProfile::KeyValue> values;
                for (int i = 0; i < items; ++i)
                    values.append({QStringLiteral("Key%1").arg(i), QStringLiteral("value")});
                saved = WriteSettings(QStringLiteral("Main"), values, path);
            }
        }
        QVERIFY(!saved);
        QCOMPARE(fileBytes(path), before);
        // No temporary file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QFileInfo(path).fileName()});
        QFile::remove(path);
    }

    // The disk fills while players are recorded: recording stops with one word, what was recorded can
    // still be searched, and the file opens afterwards whole with every table that was committed.
    void fullDiskStopsTheRecordsOnce()
    {
        const QString path = dir.filePath(QLatin1String(PlayerRecords::kFileName));
        const QDateTime start(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);
        qint64 committed = 0;
        {
            PlayerRecords store;
            QVERIFY(store.open(path));
            QSignalSpy problems(&store, &PlayerRecords::problemFound);
            const FileSizeLimit full(QFileInfo(path).size() + 200000);
            for (int table = 0; table < 200; ++table) {
                QList<SeenPlayer> players;
                for (int i = 0; i < 64; ++i)
                    players.append(
                        {QStringLiteral("p%1_%2").arg(table).arg(i), QStringLiteral("10.%1.%2.1").arg(table).arg(i)});
                store.recordTable(QStringLiteral("srv"), players, start.addSecs(10 * table));
                if (store.isWritable())
                    committed += players.size();
            }
            QVERIFY(committed > 0);
            QVERIFY(!store.isWritable());
            QCOMPARE(problems.size(), 1);
            QVERIFY2(store.problem().contains(QLatin1String("cannot be written")), qPrintable(store.problem()));
            qint64 found = 0;
            store.search(QStringLiteral("p"), 1, &found);
            QCOMPARE(found, committed);
            QVERIFY(!store.setNote(QStringLiteral("10.0.0.1"), QStringLiteral("x")));
            QCOMPARE(problems.size(), 1);
        }
        {
            PlayerRecords again;
            QVERIFY2(again.open(path), qPrintable(again.problem()));
            qint64 found = 0;
            again.search(QString(), 1, &found);
            QCOMPARE(found, committed);
        }
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

QTEST_MAIN(TestDiskFaults)
#include "tst_diskfaults.moc"
