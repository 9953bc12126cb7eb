// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamWorker.h"

#include "platform/ThreadExit.h"
#include "records/PlayerRecords.h"
#include "records/TeamSql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <tuple>
#include <utility>

namespace keldrin {

namespace {

// "KELD" as a number: the advisory lock of the schema, shared by every copy on this database.
constexpr qint64 kSchemaLock = 0x4b454c44;
const char* const kBanChannel = "keldrin_bans";
// No copy's own statement waits this long for a lock (they hold theirs for milliseconds), nor runs
// this long (a search of a month of records takes a fraction of a second).
const char* const kLockTimeout = "10s";
const char* const kStatementTimeout = "60s";

/// PostgreSQL's text cannot hold NUL; and a name or reason is kept to a length an index row takes.
QString storable(QString text, qsizetype maxLength)
{
    text.replace(QChar(0), QChar(0xFFFD));
    if (text.size() > maxLength)
        text.truncate(maxLength);
    return text;
}

/// An array literal for a bound text[] value: every element quoted, its quotes and backslashes escaped.
QString textArray(const QStringList& values)
{
    QString array = QStringLiteral("{");
    for (qsizetype i = 0; i < values.size(); ++i) {
        QString value = values.at(i);
        value.replace(u'\\', QStringLiteral("\\\\"));
        value.replace(u'"', QStringLiteral("\\\""));
        if (i > 0)
            array += u',';
        array += u'"' + value + u'"';
    }
    return array + u'}';
}

QString numberArray(const QList<qint64>& values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (qint64 value : values)
        parts << QString::number(value);
    return u'{' + parts.join(u',') + u'}';
}

struct Seen
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 tables = 0;
};

} // namespace

QString teamProblemInWords(const QString& driverText, const QString& databaseText)
{
    const QString text = databaseText.trimmed();
    if (text.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("the team database refused the password or the user name");
    if (text.contains(QLatin1String("no password supplied")) || text.contains(QLatin1String("fe_sendauth")))
        return QStringLiteral("the team database asks for a password and none is saved");
    if (text.contains(QLatin1String("Connection refused")))
        return QStringLiteral("nothing answers at the team database's address (connection refused)");
    if (text.contains(QLatin1String("timeout expired")))
        return QStringLiteral("the team database did not answer in time");
    if (text.contains(QLatin1String("does not exist")) && text.contains(QLatin1String("database")))
        return QStringLiteral("the team database does not exist on that server");
    if (text.contains(QLatin1String("could not translate host name")))
        return QStringLiteral("the team database's host name is not known");
    if (text.contains(QLatin1String("lock timeout")))
        return QStringLiteral("another connection keeps the team database's tables locked");
    if (text.contains(QLatin1String("statement timeout")))
        return QStringLiteral("the team database took too long to answer");
    if (text.contains(QLatin1String("permission denied")))
        return QStringLiteral("the team database refused this user the right to do that");
    // libpq's own words, first line only (they name the server and the user, never the password).
    const QString firstLine = text.section(u'\n', 0, 0).simplified();
    if (!firstLine.isEmpty())
        return firstLine;
    // The driver says nothing at all when a statement could not even be sent on a lost connection.
    return driverText.trimmed().isEmpty() ? QStringLiteral("the connection was lost") : driverText;
}

TeamWorker::TeamWorker(const QString& connectionName)
    : m_connectionName(connectionName)
{
    // The driver's connect leaves Qt thread_local objects on the worker's thread, destroyed when it ends.
    static const bool safeThreadExit = threadLocalsEndBeforeTheirStorage();
    if (!safeThreadExit)
        qWarning("the team database's thread may not end cleanly: its thread_local objects could not be put "
                 "before their storage at start");
}

TeamWorker::~TeamWorker() = default;

void TeamWorker::open(const TeamConnectionSettings& settings, const QString& password)
{
    close();
    QString connectProblem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        if (!db.isValid())
            connectProblem = QStringLiteral("Qt's PostgreSQL driver is not installed");
    }
    if (!connectProblem.isEmpty()) {
        lose(connectProblem);
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.setHostName(settings.host);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(password);
        db.setConnectOptions(settings.options);
        const bool ok = db.open();
        // Not kept past the connect: libpq has what it needs, and a reconnect is handed it again.
        db.setPassword(QString());
        if (!ok) {
            const QSqlError error = db.lastError();
            connectProblem = teamProblemInWords(error.driverText(), error.databaseText());
        }
    }
    if (!connectProblem.isEmpty()) {
        lose(connectProblem);
        return;
    }
    m_open = true;
    {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        const bool prepared = query.prepare(teamSql(QStringLiteral("PostgreSQL/meta/timeouts")));
        query.addBindValue(QString::fromLatin1(kLockTimeout));
        query.addBindValue(QString::fromLatin1(kStatementTimeout));
        if (!prepared || !query.exec()) {
            lose(teamProblemInWords(query.lastError().driverText(), query.lastError().databaseText()));
            return;
        }
    }
    QString problem;
    if (!setUpSchema(&problem)) {
        lose(problem);
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlDriver* driver = db.driver();
    // Any member may notify the channel, with anything, as often as he likes: a notification only
    // makes the version be read, once for all those that came meanwhile. Later, not in the signal: a
    // lost connection closes the driver, which must not happen inside its own signal.
    connect(driver, &QSqlDriver::notification, this, [this] {
        if (std::exchange(m_checkQueued, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkQueued = false;
                checkBans(false);
            },
            Qt::QueuedConnection);
    });
    driver->subscribeToNotification(QString::fromLatin1(kBanChannel));
    Q_EMIT opened();
    m_banVersion = -1;
    checkBans(true);
}

bool TeamWorker::setUpSchema(QString* problem)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    auto fail = [&](const QSqlQuery& query) {
        const QSqlError error = query.lastError();
        *problem = QStringLiteral("the team database's tables could not be set up: ")
            + teamProblemInWords(error.driverText(), error.databaseText());
        db.rollback();
        return false;
    };
    if (!db.transaction()) {
        *problem = teamProblemInWords(db.lastError().driverText(), db.lastError().databaseText());
        return false;
    }
    QSqlQuery query(db);
    query.prepare(teamSql(QStringLiteral("PostgreSQL/meta/lock")));
    query.addBindValue(kSchemaLock);
    if (!query.exec())
        return fail(query);
    if (!query.exec(teamSql(QStringLiteral("PostgreSQL/meta/has_meta"))) || !query.next())
        return fail(query);
    int version = 0;
    if (!query.value(0).toBool()) {
        if (!query.exec(teamSql(QStringLiteral("PostgreSQL/meta/create_meta"))))
            return fail(query);
    } else {
        if (!query.exec(teamSql(QStringLiteral("PostgreSQL/meta/schema_version"))))
            return fail(query);
        version = query.next() ? query.value(0).toInt() : 0;
    }
    if (version > TeamDatabase::kSchemaVersion) {
        db.rollback();
        *problem = QStringLiteral("the team database was set up by a newer Keldrin (its tables are version %1, this "
                                  "copy knows %2): update this copy")
                       .arg(version)
                       .arg(TeamDatabase::kSchemaVersion);
        return false;
    }
    for (int step = version + 1; step <= TeamDatabase::kSchemaVersion; ++step) {
        if (!query.exec(teamSql(QStringLiteral("PostgreSQL/%1/upgrade").arg(step))))
            return fail(query);
    }
    if (version < TeamDatabase::kSchemaVersion) {
        query.prepare(teamSql(QStringLiteral("PostgreSQL/meta/set_schema_version")));
        query.addBindValue(QString::number(TeamDatabase::kSchemaVersion));
        if (!query.exec())
            return fail(query);
    }
    if (!db.commit()) {
        *problem = teamProblemInWords(db.lastError().driverText(), db.lastError().databaseText());
        return false;
    }
    return true;
}

void TeamWorker::lose(const QString& problem)
{
    // Closed once the caller's queries are gone: a connection is removed only when nothing uses it.
    m_open = false;
    QMetaObject::invokeMethod(this, &TeamWorker::close, Qt::QueuedConnection);
    Q_EMIT failed(problem);
}

void TeamWorker::close()
{
    m_open = false;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen() && db.driver())
            db.driver()->disconnect(this);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TeamWorker::checkBans(bool force)
{
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    auto lost = [&] {
        lose(QStringLiteral("the team database cannot be reached: ")
             + teamProblemInWords(query.lastError().driverText(), query.lastError().databaseText()));
    };
    if (!query.exec(teamSql(QStringLiteral("PostgreSQL/1/ban_version"))) || !query.next())
        return lost();
    const qint64 version = query.value(0).toLongLong();
    if (!force && version == m_banVersion)
        return;
    if (!query.exec(teamSql(QStringLiteral("PostgreSQL/1/read_bans"))))
        return lost();
    QList<TeamBan> bans;
    while (query.next()) {
        // Cut to what a copy ever writes; an entry cut so ends in a character no address has.
        QString entry = query.value(0).toString();
        if (entry.size() > 64)
            entry = entry.left(63) + QChar(0x2026);
        bans.append(TeamBan {entry, storable(query.value(1).toString(), 64), query.value(2).toDateTime().toUTC(),
                             storable(query.value(3).toString(), 500)});
    }
    m_banVersion = version;
    Q_EMIT bansRead(bans);
}

void TeamWorker::send(const QList<OutboxEntry>& entries, const QString& client)
{
    if (!m_open || entries.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    auto lost = [&] {
        const QSqlError error = query.lastError().isValid() ? query.lastError() : db.lastError();
        db.rollback();
        lose(QStringLiteral("the team database cannot be reached: ")
             + teamProblemInWords(error.driverText(), error.databaseText()));
    };
    if (!db.transaction())
        return lost();
    if (!query.prepare(teamSql(QStringLiteral("PostgreSQL/1/add_sender"))))
        return lost();
    query.addBindValue(client);
    if (!query.exec())
        return lost();
    if (!query.prepare(teamSql(QStringLiteral("PostgreSQL/1/lock_sender"))))
        return lost();
    query.addBindValue(client);
    if (!query.exec() || !query.next())
        return lost();
    qint64 applied = query.value(0).toLongLong();
    // The outbox is sent from its oldest entry on, so this copy's place never runs past the batch's last
    // entry (an answer lost leaves it at the end of a batch that is sent again). When it has, it is not
    // this copy's doing: a member wrote it, or a copy of this settings folder elsewhere, or an older one
    // put back, sends under the same name. Nothing of the batch is taken as sent then, rather than all lost.
    if (applied > entries.last().seq)
        applied = entries.first().seq - 1;

    // Every table of the batch in one statement, each record once; ban changes in their order.
    QMap<std::tuple<QString, QString, QString>, Seen> seen;
    qint64 lastSeq = applied;
    int count = 0;
    for (const OutboxEntry& entry : entries) {
        if (entry.seq <= applied)
            continue; // sent before, its answer lost
        lastSeq = qMax(lastSeq, entry.seq);
        ++count;
        const QJsonObject object = QJsonDocument::fromJson(entry.payload).object();
        if (entry.kind == QLatin1String("table")) {
            const QString server = storable(object.value(QLatin1String("server")).toString(), 256);
            const qint64 at = object.value(QLatin1String("at")).toInteger();
            QSet<QString> inThisTable; // name and address, kept apart by a NUL that storable() leaves out
            for (const QJsonValue& row : object.value(QLatin1String("players")).toArray()) {
                const QJsonArray pair = row.toArray();
                const auto key = std::make_tuple(storable(pair.at(0).toString(), 256),
                                                 storable(pair.at(1).toString(), 64), server);
                const QString rowKey = std::get<0>(key) + QChar(0) + std::get<1>(key);
                if (inThisTable.contains(rowKey))
                    continue; // the same name twice from one address: one record, one table
                inThisTable.insert(rowKey);
                Seen& s = seen[key];
                s.first = s.tables ? qMin(s.first, at) : at;
                s.last = qMax(s.last, at);
                ++s.tables;
            }
        } else if (entry.kind == QLatin1String("ban+") || entry.kind == QLatin1String("ban-")) {
            const bool add = entry.kind == QLatin1String("ban+");
            if (!query.prepare(
                    teamSql(add ? QStringLiteral("PostgreSQL/1/add_ban") : QStringLiteral("PostgreSQL/1/remove_ban"))))
                return lost();
            query.addBindValue(storable(object.value(QLatin1String("entry")).toString(), 64));
            if (add) {
                query.addBindValue(storable(object.value(QLatin1String("by")).toString(), 64));
                query.addBindValue(object.value(QLatin1String("at")).toInteger());
                query.addBindValue(storable(object.value(QLatin1String("reason")).toString(), 500));
            }
            if (!query.exec())
                return lost();
        }
    }
    if (!seen.isEmpty()) {
        QStringList names, plains, ips, servers;
        QList<qint64> firsts, lasts, tables;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            const auto& [name, ip, server] = it.key();
            names << name;
            plains << plainPlayerName(name);
            ips << ip;
            servers << server;
            firsts << it->first;
            lasts << it->last;
            tables << it->tables;
        }
        if (!query.prepare(teamSql(QStringLiteral("PostgreSQL/1/upsert_players"))))
            return lost();
        query.addBindValue(textArray(names));
        query.addBindValue(textArray(plains));
        query.addBindValue(textArray(ips));
        query.addBindValue(textArray(servers));
        query.addBindValue(numberArray(firsts));
        query.addBindValue(numberArray(lasts));
        query.addBindValue(numberArray(tables));
        if (!query.exec())
            return lost();
    }
    if (!query.prepare(teamSql(QStringLiteral("PostgreSQL/1/advance_sender"))))
        return lost();
    query.addBindValue(lastSeq);
    query.addBindValue(client);
    if (!query.exec())
        return lost();
    if (!db.commit())
        return lost();
    Q_EMIT sendDone(entries.last().seq, count);
}

void TeamWorker::search(int request, const QString& plain, const QString& ip, const QString& rangeBeginning, int limit)
{
    if (!m_open) {
        Q_EMIT searchDone(request, {}, 0, QStringLiteral("the team database cannot be reached"));
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A statement is prepared on the server, which waits for the table's lock as the query itself does:
    // its failure is the one to tell, not the one of running what was never prepared.
    const bool prepared = query.prepare(teamSql(QStringLiteral("PostgreSQL/1/search")));
    query.addBindValue(storable(plain, 256));
    query.addBindValue(storable(ip, 64));
    query.addBindValue(storable(rangeBeginning, 64));
    query.addBindValue(storable(rangeBeginning, 64));
    query.addBindValue(limit);
    if (!prepared || !query.exec()) {
        const QString problem = teamProblemInWords(query.lastError().driverText(), query.lastError().databaseText());
        Q_EMIT searchDone(request, {}, 0, problem);
        lose(QStringLiteral("the team database cannot be reached: ") + problem);
        return;
    }
    QList<PlayerRecord> found;
    qint64 total = 0;
    while (query.next()) {
        PlayerRecord record;
        // Cut to what a copy ever writes: any member can write rows of any size into the tables.
        record.name = storable(query.value(0).toString(), 256);
        record.ip = storable(query.value(1).toString(), 64);
        record.server = storable(query.value(2).toString(), 256);
        record.firstSeen = query.value(3).toDateTime().toUTC();
        record.lastSeen = query.value(4).toDateTime().toUTC();
        record.tables = query.value(5).toLongLong();
        total = query.value(6).toLongLong();
        found.append(record);
    }
    Q_EMIT searchDone(request, found, total, QString());
}

} // namespace keldrin
