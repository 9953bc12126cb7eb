// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlayerRecords.h"

#include "link/ResendRule.h"
#include "players/BanEntry.h"
#include "players/StatusTable.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>
#include <optional>

// Resources of a static library are registered by hand, outside any namespace.
static void initRecordsResources()
{
    Q_INIT_RESOURCE(records);
}

namespace keldrin {

namespace {

// 1: the first. 2: the trigram index over each plain name once (names), fed once a table; the
// address index without the time.
constexpr int kSchemaVersion = 2;
// Beyond this many matches a search reads the newest records until it has enough, rather than
// sorting every match.
constexpr qint64 kSortAtMost = 2000;
// The trigram index finds parts of this many letters and more.
constexpr qsizetype kTrigram = 3;
constexpr int kBusyTimeoutMs = 200;
// No game server has this many slots, nor takes names this long. A hostile one that sends a table of
// thousands of rows, or of very long names, new in every table, would otherwise hold up the window
// while they are written and make the file grow by megabytes a table.
constexpr qsizetype kMostPlayersRecorded = 256;
constexpr qsizetype kLongestNameRecorded = 256;
// A marked player missing from a server's tables for less than this has not left it: a table with a
// part lost in transit, a reconnection, or a player who joins and leaves over and over is one visit.
constexpr qint64 kVisitGapMs = 60 * 1000;
// Tables held until the first open(): 50 servers for a minute.
constexpr qsizetype kHeldAtMost = 300;

// A statement as the newest version that has one of that name writes it. Its comments hold no
// quote mark: Qt looks for named placeholders without knowing SQL comments, and would take what
// follows one as text.
QString statement(const QString& name)
{
    for (int version = kSchemaVersion; version >= 1; --version) {
        QFile file(QStringLiteral(":/records/sql/%1/%2.sql").arg(version).arg(name));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    qFatal("records: statement %s is missing", qPrintable(name));
}

// The statements that bring a file of the version before into this version; the first version's
// are its setup of an empty file. A new file gets the setup and every upgrade after it, so that it
// is the same as one that was upgraded.
QStringList upgradeStatements(int version)
{
    const QString folder = QStringLiteral(":/records/sql/%1").arg(version);
    const QStringList names = QDir(folder).entryList(
        {version == 1 ? QStringLiteral("setup_*.sql") : QStringLiteral("upgrade_*.sql")}, QDir::Files, QDir::Name);
    QStringList statements;
    for (const QString& name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("records: statement %s is missing", qPrintable(name));
        statements << QString::fromUtf8(file.readAll());
    }
    return statements;
}

enum class Header { Missing, Empty, Database, Foreign };

// SQLite's file header: its 16-byte magic string, and at offset 60 the user version, big-endian.
Header readHeader(const QString& path, qint32* userVersion)
{
    QFile file(path);
    if (!file.exists())
        return Header::Missing;
    // A directory, a named pipe or a device is no database; reading a pipe would wait for a writer.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return Header::Foreign;
    const QByteArray head = file.read(100);
    if (head.isEmpty() && file.size() == 0)
        return Header::Empty;
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Header::Foreign;
    *userVersion = qFromBigEndian<qint32>(head.constData() + 60);
    return Header::Database;
}

// The beginning of a range as ban list entries write it ("10.1.*"), lower case as the ban list
// compares; empty when text is no range.
std::optional<QString> rangePrefix(const QString& text)
{
    const BanEntryCheck check = checkBanEntry(text);
    if (!check.problem.isEmpty() || !check.entry.endsWith(QLatin1Char('*')))
        return std::nullopt;
    return check.entry.chopped(1).toLower();
}

std::optional<QString> exactAddress(const QString& text)
{
    const BanEntryCheck check = checkBanEntry(text);
    if (!check.problem.isEmpty() || check.entry.endsWith(QLatin1Char('*')))
        return std::nullopt;
    return check.entry.toLower();
}

// The first text after every text that starts with prefix: ip >= prefix AND ip < this is the range.
QString pastPrefix(QString prefix)
{
    prefix.back() = QChar(prefix.back().unicode() + 1);
    return prefix;
}

// An FTS5 phrase that matches the part as it is: quotes doubled, every other letter its own.
QString ftsPhrase(const QString& part)
{
    QString phrase = part;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

// A null QString is bound as NULL, which no comparison matches.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

PlayerRecord readRecord(const QSqlQuery& query)
{
    PlayerRecord r;
    r.id = query.value(0).toLongLong();
    r.name = query.value(1).toString();
    r.ip = query.value(2).toString();
    r.server = query.value(3).toString();
    r.firstSeen = QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong());
    r.lastSeen = QDateTime::fromMSecsSinceEpoch(query.value(5).toLongLong());
    r.tables = query.value(6).toLongLong();
    return r;
}

} // namespace

QString plainPlayerName(const QString& name)
{
    QString plain;
    plain.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'^') {
            ++i; // the colour's character goes with it
            continue;
        }
        // Nobody types a control character into a search; a NUL would end the name for the index.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            plain.append(c);
    }
    return plain.toCaseFolded();
}

QList<SeenPlayer> recordedPlayers(QStringView wholeTable)
{
    const QList<StatusLine> rows = wholeTableRows(wholeTable);
    // A name that holds a line feed makes the rest of its row read as a row of another slot, with an
    // address of the name's choosing: neither row of a slot listed twice is believed.
    QHash<QString, int> perSlot;
    for (const StatusLine& row : rows)
        ++perSlot[row.slotText];
    QList<SeenPlayer> players;
    QSet<QString> listed;
    for (const StatusLine& row : rows) {
        if (players.size() == kMostPlayersRecorded)
            break;
        // A zombie is a player gone; a bot or a slot without an address has no address to record.
        if (row.state == StatusLine::State::Zombie || perSlot.value(row.slotText) > 1 || row.ip.isEmpty()
            || QHostAddress(row.ip).isNull())
            continue;
        const QString ip = row.ip.toLower();
        QString name = row.name;
        if (name.size() > kLongestNameRecorded)
            name.truncate(name.at(kLongestNameRecorded).isLowSurrogate() ? kLongestNameRecorded - 1
                                                                         : kLongestNameRecorded);
        const QString key = name + QChar(0) + ip;
        if (listed.contains(key))
            continue;
        listed.insert(key);
        players.append({name, ip});
    }
    return players;
}

class PlayerRecords::Private
{
public:
    QString connection;
    QSqlDatabase db;
    bool open = false;
    bool writable = false;
    bool failed = false; // said once
    bool newer = false; // the file was found to be a newer version's: open it read-only
    QString problem;
    std::optional<QSqlQuery> recordPlayer;
    std::optional<QSqlQuery> nameNewPlayers;
    std::optional<QSqlQuery> indexNewNames;
    std::optional<QSqlQuery> lastIds;
    qint64 lastRecord = 0; // the newest record, and the newest name, before the next table
    qint64 lastName = 0;

    void resetStatements()
    {
        recordPlayer.reset();
        nameNewPlayers.reset();
        indexNewNames.reset();
        lastIds.reset();
    }
    // The newest record and name, once a table is written.
    bool readLastIds(qint64* record, qint64* name)
    {
        const bool ok = lastIds->exec() && lastIds->next();
        if (ok) {
            *record = lastIds->value(0).toLongLong();
            *name = lastIds->value(1).toLongLong();
        }
        lastIds->finish();
        return ok;
    }
    QSet<QString> watched;
    QHash<QString, QHash<QString, qint64>> present; // server -> address -> when its table last showed it
    struct Held
    {
        QString server;
        QList<SeenPlayer> players;
        QDateTime at;
    };
    bool holding = true; // until the first open()
    QString wanted; // the file to open once something needs it
    QList<Held> held;

    QSqlQuery prepare(const QString& name) const
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(statement(name)))
            qWarning("records: %s: %s", qPrintable(name), qPrintable(query.lastError().text()));
        return query;
    }
    bool exec(const QString& sql)
    {
        QSqlQuery query(db);
        return query.exec(sql);
    }
};

PlayerRecords::PlayerRecords(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    initRecordsResources();
    static QAtomicInteger<quint64> instances;
    d->connection = QStringLiteral("keldrin-records-%1").arg(++instances);
}

PlayerRecords::~PlayerRecords()
{
    close();
    delete d;
}

void PlayerRecords::openWhenNeeded(const QString& path)
{
    d->wanted = path;
}

void PlayerRecords::openIfWanted() const
{
    if (!d->wanted.isEmpty())
        const_cast<PlayerRecords*>(this)->open(std::exchange(d->wanted, QString()));
}

bool PlayerRecords::open(const QString& path)
{
    d->wanted.clear();
    const QList<Private::Held> held = std::exchange(d->held, {});
    d->holding = false;
    close();
    d->failed = false;
    d->problem.clear();
    const auto off = [this](const QString& why) {
        close();
        d->problem = why;
        d->failed = true;
        Q_EMIT problemFound(why);
        return false;
    };

    qint32 userVersion = 0;
    const Header header = readHeader(path, &userVersion);
    if (header == Header::Foreign)
        return off(tr("Player records are off: %1 is not a player records database; it was left as it is.")
                       .arg(QDir::toNativeSeparators(path)));
    const bool newer = std::exchange(d->newer, false) || (header == Header::Database && userVersion > kSchemaVersion);

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return off(tr("Player records are off: Qt's SQLite driver is missing."));
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connection);
    d->db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (newer)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    d->db.setConnectOptions(options);
    if (!d->db.open())
        return off(tr("Player records are off: %1 cannot be opened (%2).")
                       .arg(QDir::toNativeSeparators(path), d->db.lastError().text()));
    d->open = true;

    QSqlQuery query(d->db);
    if (newer) {
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return off(tr("Player records are off: %1 cannot be read (%2).")
                           .arg(QDir::toNativeSeparators(path), query.lastError().text()));
        d->problem = tr("Player records are read only: %1 was written by a newer version of Keldrin.")
                         .arg(QDir::toNativeSeparators(path));
        d->failed = true;
        Q_EMIT problemFound(d->problem);
        return true;
    }

    // This copy alone writes the file while it runs: another copy in the same folder finds it busy at
    // once and goes on without records, rather than both waiting on each other table after table.
    // Set before the first WAL access, the lock also needs no shared-memory file beside the database.
    const auto failed = [&](const QString& what, const QSqlError& error) {
        // SQLITE_BUSY, SQLITE_LOCKED
        if (error.nativeErrorCode() == QLatin1String("5") || error.nativeErrorCode() == QLatin1String("6"))
            return off(tr("Player records are off: %1 is in use by another copy of Keldrin.")
                           .arg(QDir::toNativeSeparators(path)));
        return off(tr("Player records are off: %1 %2 (%3).").arg(QDir::toNativeSeparators(path), what, error.text()));
    };
    if (!query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")))
        return failed(tr("cannot be locked"), query.lastError());
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(tr("cannot be read"), query.lastError());
    userVersion = query.value(0).toInt();
    if (userVersion > kSchemaVersion) {
        // The header did not tell yet: the newer version's last writes are still in its journal.
        close();
        d->newer = true;
        return open(path);
    }
    // A file without a version that holds tables is another program's: setting it up would add ours.
    if (userVersion == 0 && (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()))
        return failed(tr("cannot be read"), query.lastError());
    if (userVersion == 0 && query.value(0).toLongLong() > 0)
        return off(tr("Player records are off: %1 is not a player records database; it was left as it is.")
                       .arg(QDir::toNativeSeparators(path)));
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return failed(tr("cannot be written"), query.lastError());
    // A commit reaches the journal without waiting for the disk: a killed program loses nothing that
    // was committed, a power cut at most the last tables.
    query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    if (!d->db.transaction())
        return failed(tr("cannot be written"), d->db.lastError());
    // An older file is upgraded in place, in the same transaction: all of it or nothing.
    for (int version = userVersion + 1; version <= kSchemaVersion; ++version) {
        for (const QString& sql : upgradeStatements(version)) {
            if (!query.exec(sql)) {
                const QSqlError error = query.lastError();
                d->db.rollback();
                return failed(tr("cannot be written"), error);
            }
        }
    }
    if (userVersion < kSchemaVersion && !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
        const QSqlError error = query.lastError();
        d->db.rollback();
        return failed(tr("cannot be written"), error);
    }
    QSqlQuery mark = d->prepare(QStringLiteral("mark_opened"));
    mark.bindValue(QStringLiteral(":at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!mark.exec() || !d->db.commit()) {
        const QSqlError error = mark.lastError().isValid() ? mark.lastError() : d->db.lastError();
        d->db.rollback();
        return failed(tr("cannot be written"), error);
    }

    QSqlQuery watched = d->prepare(QStringLiteral("watched"));
    if (watched.exec()) {
        while (watched.next())
            d->watched.insert(watched.value(0).toString());
    }
    d->recordPlayer.emplace(d->prepare(QStringLiteral("record_player")));
    d->nameNewPlayers.emplace(d->prepare(QStringLiteral("name_new_players")));
    d->indexNewNames.emplace(d->prepare(QStringLiteral("index_new_names")));
    d->lastIds.emplace(d->prepare(QStringLiteral("last_ids")));
    if (!d->readLastIds(&d->lastRecord, &d->lastName))
        return failed(tr("cannot be read"), d->lastIds->lastError());
    d->writable = true;
    for (const Private::Held& table : held)
        recordTable(table.server, table.players, table.at);
    return true;
}

void PlayerRecords::close()
{
    d->wanted.clear();
    d->resetStatements();
    d->watched.clear();
    d->present.clear();
    d->writable = false;
    d->open = false;
    if (d->db.isValid()) {
        d->db.close();
        d->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->connection);
    }
}

bool PlayerRecords::isOpen() const
{
    openIfWanted();
    return d->open;
}

bool PlayerRecords::isWritable() const
{
    openIfWanted();
    return d->writable;
}

QString PlayerRecords::problem() const
{
    openIfWanted();
    return d->problem;
}

void PlayerRecords::recordTable(const QString& server, const QList<SeenPlayer>& players, const QDateTime& at)
{
    openIfWanted();
    if (!d->writable) {
        if (d->holding && d->held.size() < kHeldAtMost)
            d->held.append({server, players, at});
        return;
    }
    const qint64 ms = at.toMSecsSinceEpoch();
    bool ok = d->db.transaction();
    QSqlQuery& q = *d->recordPlayer;
    for (qsizetype i = 0; ok && i < players.size(); ++i) {
        const SeenPlayer& p = players.at(i);
        if (p.ip.isEmpty())
            continue;
        q.bindValue(0, plainPlayerName(p.name));
        q.bindValue(1, p.name);
        q.bindValue(2, p.ip);
        q.bindValue(3, server);
        q.bindValue(4, ms);
        q.bindValue(5, ms);
        ok = q.exec();
    }
    // The table's new records, then its new names, each in one statement: the trigram index writes
    // one segment a table, not one a record.
    qint64 lastRecord = d->lastRecord, lastName = d->lastName;
    QSqlQuery* failing = &q;
    if (ok) {
        failing = &*d->nameNewPlayers;
        d->nameNewPlayers->bindValue(0, d->lastRecord);
        ok = d->nameNewPlayers->exec();
    }
    if (ok) {
        failing = &*d->indexNewNames;
        d->indexNewNames->bindValue(0, d->lastName);
        ok = d->indexNewNames->exec();
    }
    if (ok) {
        failing = &*d->lastIds;
        ok = d->readLastIds(&lastRecord, &lastName);
    }
    if (!ok || !d->db.commit()) {
        const QString error = (ok ? d->db.lastError() : failing->lastError()).text();
        d->db.rollback();
        // What is recorded can still be searched; nothing more is written this run.
        const QString path = QDir::toNativeSeparators(d->db.databaseName());
        d->resetStatements();
        d->writable = false;
        d->problem = tr("Player records are off: %1 cannot be written (%2).").arg(path, error);
        if (!std::exchange(d->failed, true))
            Q_EMIT problemFound(d->problem);
        return;
    }
    d->lastRecord = lastRecord;
    d->lastName = lastName;
    // Told once a visit: an address that the server's tables did not show for a while.
    QHash<QString, qint64>& seen = d->present[server];
    QList<SeenPlayer> joined;
    for (const SeenPlayer& p : players) {
        if (p.ip.isEmpty())
            continue;
        const auto it = seen.constFind(p.ip);
        if (d->watched.contains(p.ip) && (it == seen.constEnd() || ms - *it >= kVisitGapMs))
            joined.append(p);
        // A second name from the address in the same table is the same visit.
        seen.insert(p.ip, ms);
    }
    seen.removeIf([ms](const QHash<QString, qint64>::iterator it) { return ms - it.value() >= kVisitGapMs; });
    for (const SeenPlayer& p : joined)
        Q_EMIT watchedPlayerJoined(server, p.name, p.ip);
}

QList<PlayerRecord> PlayerRecords::search(const QString& text, int limit, qint64* total) const
{
    openIfWanted();
    QList<PlayerRecord> found;
    if (total)
        *total = 0;
    if (!d->open)
        return found;
    const QString trimmed = text.trimmed();
    QString searchName, countName;
    // Found among the names: sorted when few, else the newest records read until enough hold it.
    QString fewName;
    QList<std::pair<QString, QVariant>> values;
    QString part;
    if (trimmed.isEmpty()) {
        searchName = QStringLiteral("search_all");
        countName = QStringLiteral("count_all");
    } else if (const std::optional<QString> ip = exactAddress(trimmed)) {
        searchName = QStringLiteral("search_address");
        countName = QStringLiteral("count_address");
        values = {{QStringLiteral(":ip"), *ip}};
    } else if (const std::optional<QString> prefix = rangePrefix(trimmed)) {
        countName = QStringLiteral("count_range");
        values = {{QStringLiteral(":from"), *prefix}, {QStringLiteral(":to"), pastPrefix(*prefix)}};
    } else {
        part = plainPlayerName(trimmed);
        if (part.isEmpty())
            return found;
        if (part.toUcs4().size() >= kTrigram) {
            countName = QStringLiteral("count_part");
            fewName = QStringLiteral("search_part");
            values = {{QStringLiteral(":phrase"), ftsPhrase(part)}};
        } else {
            // Too short for the trigram index: the names are read instead, each once.
            countName = QStringLiteral("count_part_scan");
            fewName = QStringLiteral("search_part_scan");
            values = {{QStringLiteral(":part"), part}};
        }
    }
    const auto bindAll = [&values](QSqlQuery& query) {
        for (const auto& [name, value] : values)
            query.bindValue(name, value);
    };

    // Ranges and parts: sorting the matches is quick when they are few; many are found sooner among
    // the newest records.
    qint64 count = -1;
    if (searchName.isEmpty() || total) {
        QSqlQuery counter = d->prepare(countName);
        bindAll(counter);
        if (counter.exec() && counter.next())
            count = counter.value(0).toLongLong();
        if (total)
            *total = std::max<qint64>(count, 0);
    }
    if (searchName.isEmpty()) {
        if (count == 0)
            return found;
        const bool many = count > kSortAtMost;
        if (countName == QLatin1String("count_range"))
            searchName = many ? QStringLiteral("search_range_newest") : QStringLiteral("search_range");
        else if (many) {
            searchName = QStringLiteral("search_part_newest");
            values = {{QStringLiteral(":part"), part}};
        } else
            searchName = fewName;
    }
    QSqlQuery query = d->prepare(searchName);
    bindAll(query);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec())
        return found;
    while (query.next())
        found.append(readRecord(query));
    return found;
}

QStringList PlayerRecords::namesFromAddress(const QString& ip, const QString& except) const
{
    openIfWanted();
    QStringList names;
    if (!d->open)
        return names;
    QSqlQuery query = d->prepare(QStringLiteral("names_from_address"));
    query.bindValue(QStringLiteral(":ip"), ip.toLower());
    query.bindValue(QStringLiteral(":except"), notNull(except));
    query.bindValue(QStringLiteral(":limit"), 200);
    if (query.exec()) {
        while (query.next())
            names.append(query.value(0).toString());
    }
    return names;
}

QStringList PlayerRecords::addressesOfName(const QString& name, const QString& except) const
{
    openIfWanted();
    QStringList ips;
    if (!d->open)
        return ips;
    QSqlQuery query = d->prepare(QStringLiteral("addresses_of_name"));
    query.bindValue(QStringLiteral(":plain"), plainPlayerName(name));
    query.bindValue(QStringLiteral(":except"), notNull(except.toLower()));
    query.bindValue(QStringLiteral(":limit"), 200);
    if (query.exec()) {
        while (query.next())
            ips.append(query.value(0).toString());
    }
    return ips;
}

QString PlayerRecords::note(const QString& ip) const
{
    openIfWanted();
    if (!d->open)
        return {};
    QSqlQuery query = d->prepare(QStringLiteral("note"));
    query.bindValue(QStringLiteral(":ip"), ip.toLower());
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

bool PlayerRecords::setNote(const QString& ip, const QString& note)
{
    openIfWanted();
    if (!d->writable || ip.isEmpty())
        return false;
    QSqlQuery query = d->prepare(QStringLiteral("set_note"));
    query.bindValue(QStringLiteral(":ip"), ip.toLower());
    query.bindValue(QStringLiteral(":note"), note);
    return query.exec();
}

bool PlayerRecords::isWatched(const QString& ip) const
{
    openIfWanted();
    return d->watched.contains(ip.toLower());
}

bool PlayerRecords::setWatched(const QString& ip, bool watched)
{
    openIfWanted();
    if (!d->writable || ip.isEmpty())
        return false;
    const QString lowered = ip.toLower();
    QSqlQuery query = d->prepare(QStringLiteral("set_watched"));
    query.bindValue(QStringLiteral(":ip"), lowered);
    query.bindValue(QStringLiteral(":watched"), watched ? 1 : 0);
    if (!query.exec())
        return false;
    // Marked while on a server, the player is not told to have joined until his next visit: the
    // server's last table already holds his address.
    if (watched)
        d->watched.insert(lowered);
    else
        d->watched.remove(lowered);
    return true;
}

} // namespace keldrin
