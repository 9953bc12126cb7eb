// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamDatabase.h"

#include "players/BanEntry.h"
#include "records/PlayerRecords.h"
#include "records/TeamConnection.h"
#include "records/TeamSql.h"
#include "records/TeamWorker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace keldrin {

// Says why an entry of the team's list is not enforced, empty when it is. It runs on what this
// copy adds and, through recompute(), on what was read from the team, so an entry another member
// wrote passes the same test.
QString teamBanProblem(const QString& entry)
{
    const BanEntryCheck check = checkBanEntry(entry);
    // Compares the exact words checkBanEntry() gives, so a change of wording there has to be made
    // here too.
    if (check.problem == QLatin1String("bans everyone") || check.problem == QLatin1String("empty"))
        return QStringLiteral("matches every address");
    if (!check.problem.isEmpty())
        return check.problem;
    if (check.entry != entry)
        return QStringLiteral("not an address"); // blanks around it: not written by Keldrin
    if (entry.endsWith(u'*')) {
        const QString beginning = entry.chopped(1);
        const bool ipv6 = beginning.contains(u':');
        if ((ipv6 && beginning.startsWith(u':')) || (!ipv6 && !beginning.contains(u'.')))
            return QStringLiteral("matches most addresses (a range names at least its first group)");
    }
    return {};
}

namespace {

// Part of the database connection names, which are shared by the whole process. The object's
// address alone would not do: it can be used again while a worker left behind by the destructor
// still holds its connection.
int s_instances = 0;

// Fields that are missing come out empty, and the time as 0 milliseconds since 1970. A "ban-"
// payload holds only the entry, so nothing but entry is meaningful for it.
TeamBan banFromJson(const QJsonObject& object)
{
    return TeamBan {object.value(QLatin1String("entry")).toString(), object.value(QLatin1String("by")).toString(),
                    QDateTime::fromMSecsSinceEpoch(object.value(QLatin1String("at")).toInteger(), Qt::UTC),
                    object.value(QLatin1String("reason")).toString()};
}

} // namespace

// Keeps two lists in step: what the team's database last said, and the changes made here that it
// has not acknowledged. Both are also in the local file, so a restart loses neither. The fields
// are used on the TeamDatabase's thread only; the worker is handed copies through queued calls and
// answers by signals.
class TeamDatabase::Private
{
public:
    explicit Private(TeamDatabase* q)
        : q(q)
    {
    }

    bool prepare(QSqlQuery& query, const char* name)
    {
        return query.prepare(teamSql(QStringLiteral("SQLite/1/") + QLatin1String(name)));
    }
    bool openLocalAt(const QString& path);
    void loadLocal();
    void setState(State newState, const QString& newProblem);
    void startConnect();
    void flush();
    void onOpened();
    void onFailed(const QString& why);
    void onBansRead(const QList<TeamBan>& read);
    void onSendDone(qint64 lastSeq, int entries);
    void addToOutbox(const QString& kind, const QJsonObject& payload);
    void recompute();
    void saveBanCache();

    TeamDatabase* q;
    QThread* thread = new QThread;
    TeamWorker* worker = nullptr;
    QString localName;
    QString localProblem;
    // Made once per local file and passed along with each batch that is sent.
    QString client;

    QString connection;
    TeamConnectionSettings settings;
    QString admin;
    QString password;

    State state = State::Off;
    QString problem;
    // The time of the last tick(), invalid before the first. Retries are reckoned from it, not
    // from the system clock.
    QDateTime now;
    // Invalid means that the next tick() may connect at once.
    QDateTime nextAttempt;
    QDateTime lastBanCheck;
    bool connecting = false;
    // One batch is on its way. Its entries stay in the outbox until onSendDone(), so a second
    // flush() meanwhile would read and send them again.
    bool sending = false;
    int nextRequest = 1;

    QList<TeamBan> readBans; // the team's list as last read
    QList<OutboxEntry> pendingBanChanges; // in the outbox, not yet acknowledged
    // readBans with pendingBanChanges applied, less the refused entries. Made by recompute() and
    // not changed elsewhere.
    QList<TeamBan> enforced;
    QList<RefusedTeamBan> refused;
    QHash<QString, int> enforcedIndex;
    // Counts everything in the outbox, tables included, while pendingBanChanges holds the ban
    // changes alone.
    int pending = 0;
};

// Leaves the connection's name registered when it fails; openLocal() removes it before it tries
// again in memory.
bool TeamDatabase::Private::openLocalAt(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), localName);
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    // The result is not looked at: an in-memory database cannot use WAL and works without it.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Qt's SQLite driver runs one statement per exec(), so the script is cut at each ';' that ends
    // a line. A statement with such a line inside it, as a trigger's body has, would be cut in
    // two.
    const QStringList statements
        = teamSql(QStringLiteral("SQLite/1/setup")).split(QLatin1String(";\n"), Qt::SkipEmptyParts);
    for (const QString& statement : statements) {
        // This also passes over statements of other kinds, so a setup step without CREATE in it
        // would not run.
        if (!statement.contains(QLatin1String("CREATE")))
            continue; // the comment after the last statement
        if (!query.exec(statement)) {
            db.close();
            return false;
        }
    }
    return true;
}

// Fills the memory side from the file that was just opened. Both lists must be read before
// recompute() at the end, which lays one over the other.
void TeamDatabase::Private::loadLocal()
{
    QSqlDatabase db = QSqlDatabase::database(localName, false);
    QSqlQuery query(db);
    prepare(query, "meta_get");
    query.addBindValue(QStringLiteral("client"));
    if (query.exec() && query.next()) {
        client = query.value(0).toString();
    } else {
        // A new file has no identifier yet. It is stored at once so that the next run finds the
        // same one.
        client = QUuid::createUuid().toString(QUuid::WithoutBraces);
        prepare(query, "meta_set");
        query.addBindValue(QStringLiteral("client"));
        query.addBindValue(client);
        query.exec();
    }
    readBans.clear();
    if (prepare(query, "bans_read") && query.exec()) {
        while (query.next()) {
            readBans.append(TeamBan {query.value(0).toString(), query.value(1).toString(),
                                     QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC),
                                     query.value(3).toString()});
        }
    }
    pendingBanChanges.clear();
    if (prepare(query, "outbox_bans") && query.exec()) {
        while (query.next())
            pendingBanChanges.append(
                OutboxEntry {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toByteArray()});
    }
    pending = 0;
    if (prepare(query, "outbox_count") && query.exec() && query.next())
        pending = query.value(0).toInt();
    recompute();
}

// Does nothing when neither state nor words change, so retries that fail for the same reason are
// reported once. The fields are set before the signal, so a slot that asks state() gets the new
// one.
void TeamDatabase::Private::setState(State newState, const QString& newProblem)
{
    if (state == newState && problem == newProblem)
        return;
    state = newState;
    problem = newProblem;
    Q_EMIT q->stateChanged(state, problem);
}

void TeamDatabase::Private::startConnect()
{
    connecting = true;
    // Set before the outcome is known, and moved on again by onFailed() when the attempt fails.
    nextAttempt = now.addSecs(kRetrySeconds);
    // While unreachable, the state stays so during retries. Listeners do not see it flip at each
    // attempt, and the change that follows success is Unreachable to Online, which
    // teamStateWords() reports as "reached again".
    if (state != State::Unreachable)
        setState(State::Connecting, {});
    QMetaObject::invokeMethod(worker, [w = worker, s = settings, p = password] { w->open(s, p); });
}

void TeamDatabase::Private::onOpened()
{
    connecting = false;
    // The first regular check is due kBanCheckSeconds from here, not at the next tick.
    lastBanCheck = now;
    setState(State::Online, {});
    flush();
}

// Also ends a batch on its way: with sending left true, flush() would not send again after
// reconnecting. The batch is still in the outbox and goes out again then.
void TeamDatabase::Private::onFailed(const QString& why)
{
    connecting = false;
    sending = false;
    // Before the first tick() there is no time to reckon from, so nextAttempt is left alone.
    if (now.isValid())
        nextAttempt = now.addSecs(kRetrySeconds);
    setState(State::Unreachable, why);
}

// Sends one batch of the outbox. It is called after each new entry, on each tick while online,
// after connecting and after each acknowledged batch, so a long backlog goes out batch by batch.
void TeamDatabase::Private::flush()
{
    if (state != State::Online || sending || pending == 0)
        return;
    QSqlQuery query(QSqlDatabase::database(localName, false));
    prepare(query, "outbox_read");
    query.addBindValue(0);
    query.addBindValue(500);
    QList<OutboxEntry> entries;
    if (query.exec()) {
        while (query.next())
            entries.append(
                OutboxEntry {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toByteArray()});
    }
    // Nothing was read, perhaps because the query failed. Returning before sending is set lets a
    // later call try again.
    if (entries.isEmpty())
        return;
    sending = true;
    QMetaObject::invokeMethod(worker, [w = worker, entries, c = client] { w->send(entries, c); });
}

void TeamDatabase::Private::onSendDone(qint64 lastSeq, int entries)
{
    sending = false;
    QSqlQuery query(QSqlDatabase::database(localName, false));
    prepare(query, "outbox_remove");
    query.addBindValue(lastSeq);
    query.exec();
    prepare(query, "outbox_count");
    if (query.exec() && query.next())
        pending = query.value(0).toInt();
    // What was sent is in the team's list now: kept there until the next read says otherwise.
    bool bansChanged = false;
    // Relies on the changes being in order of seq: with 4 and 7 waiting and lastSeq 5, 4 moves
    // into readBans and 7 stays. The enforced list comes out the same either way, so neither
    // recompute() nor bansChanged is needed here.
    while (!pendingBanChanges.isEmpty() && pendingBanChanges.first().seq <= lastSeq) {
        const OutboxEntry change = pendingBanChanges.takeFirst();
        const TeamBan ban = banFromJson(QJsonDocument::fromJson(change.payload).object());
        readBans.removeIf([&](const TeamBan& b) { return b.entry == ban.entry; });
        if (change.kind == QLatin1String("ban+"))
            readBans.append(ban);
        bansChanged = true;
    }
    if (bansChanged)
        saveBanCache();
    Q_EMIT q->sent(entries);
    flush();
}

void TeamDatabase::Private::onBansRead(const QList<TeamBan>& read)
{
    // A member can bump the list's version without changing it, as often as he likes: the same list
    // is neither written to the local file again nor checked again, which for a long list takes a while.
    const auto sameBan = [](const TeamBan& a, const TeamBan& b) {
        return a.entry == b.entry && a.addedBy == b.addedBy && a.addedAt == b.addedAt && a.reason == b.reason;
    };
    if (std::equal(read.cbegin(), read.cend(), readBans.cbegin(), readBans.cend(), sameBan))
        return;
    // Changes not yet acknowledged are kept apart and laid over the new list by recompute(), so a
    // read that does not know them yet does not undo them.
    readBans = read;
    saveBanCache();
    const QList<TeamBan> before = enforced;
    const int refusedBefore = refused.size();
    recompute();
    // Listeners are told when an enforced entry or its reason differs by position, or when the
    // number of enforced or refused entries does. A read that only confirms what was already
    // enforced here stays silent.
    bool same = before.size() == enforced.size() && refusedBefore == refused.size();
    for (qsizetype i = 0; same && i < before.size(); ++i)
        same = before.at(i).entry == enforced.at(i).entry && before.at(i).reason == enforced.at(i).reason;
    if (!same)
        Q_EMIT q->bansChanged();
}

// Clears and refills the stored list in one transaction, so a crash in between leaves the previous
// list instead of a part of one.
void TeamDatabase::Private::saveBanCache()
{
    QSqlDatabase db = QSqlDatabase::database(localName, false);
    db.transaction();
    QSqlQuery query(db);
    prepare(query, "bans_clear");
    query.exec();
    prepare(query, "bans_add");
    // Prepared once and run for each ban: after exec(), addBindValue() starts again at the first
    // placeholder. The order of the values is the one loadLocal() reads the columns in.
    for (const TeamBan& ban : std::as_const(readBans)) {
        query.addBindValue(ban.entry);
        query.addBindValue(ban.addedBy);
        query.addBindValue(ban.addedAt.toMSecsSinceEpoch());
        query.addBindValue(ban.reason);
        query.exec();
    }
    db.commit();
}

// Lays the waiting changes over the team's list in the order they were made, then sorts the result
// into enforced and refused. With A in the list and "ban-" A and "ban+" B waiting, only B remains.
// Whoever changes readBans or pendingBanChanges otherwise than by moving an acknowledged change
// calls this afterwards.
void TeamDatabase::Private::recompute()
{
    QList<TeamBan> all = readBans;
    for (const OutboxEntry& change : std::as_const(pendingBanChanges)) {
        const TeamBan ban = banFromJson(QJsonDocument::fromJson(change.payload).object());
        // The older ban on the same entry goes first, so adding one again replaces its reason
        // instead of listing it twice.
        all.removeIf([&](const TeamBan& b) { return b.entry == ban.entry; });
        if (change.kind == QLatin1String("ban+"))
            all.append(ban);
    }
    enforced.clear();
    refused.clear();
    enforcedIndex.clear();
    for (const TeamBan& ban : std::as_const(all)) {
        const QString why = teamBanProblem(ban.entry);
        if (why.isEmpty()) {
            enforcedIndex.insert(ban.entry, int(enforced.size()));
            enforced.append(ban);
        } else {
            refused.append(RefusedTeamBan {ban, why});
        }
    }
}

// Writes the entry to the local file first and counts it in memory only when that worked. Callers
// run flush() themselves, and recompute() too after a ban change.
void TeamDatabase::Private::addToOutbox(const QString& kind, const QJsonObject& payload)
{
    const QByteArray bytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QSqlQuery query(QSqlDatabase::database(localName, false));
    prepare(query, "outbox_add");
    query.addBindValue(kind);
    query.addBindValue(bytes);
    if (!query.exec()) {
        // The first problem is kept, so a failed write does not replace the message openLocal()
        // left.
        if (localProblem.isEmpty())
            localProblem
                = QStringLiteral("the team database's local file cannot be written: ") + query.lastError().text();
        return;
    }
    ++pending;
    // The new row's number becomes seq, which onSendDone() compares with the last one
    // acknowledged.
    if (kind != QLatin1String("table"))
        pendingBanChanges.append(OutboxEntry {query.lastInsertId().toLongLong(), kind, bytes});
}

TeamDatabase::TeamDatabase(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    const int instance = ++s_instances;
    const QString base = QStringLiteral("keldrin-team-%1-%2").arg(quintptr(this), 0, 16).arg(instance);
    d->localName = base + QStringLiteral("-local");
    d->worker = new TeamWorker(base + QStringLiteral("-team"));
    // The worker has no parent, as moveToThread() requires. Since this object is the context of
    // the connections below, their slots run on its own thread and need no lock.
    d->worker->moveToThread(d->thread);
    connect(d->worker, &TeamWorker::opened, this, [this] { d->onOpened(); });
    connect(d->worker, &TeamWorker::failed, this, [this](const QString& why) { d->onFailed(why); });
    connect(d->worker, &TeamWorker::bansRead, this, [this](const QList<TeamBan>& bans) { d->onBansRead(bans); });
    connect(d->worker, &TeamWorker::sendDone, this, [this](qint64 seq, int n) { d->onSendDone(seq, n); });
    connect(d->worker, &TeamWorker::searchDone, this, &TeamDatabase::searchFinished);
    d->thread->setObjectName(QStringLiteral("team database"));
    d->thread->start();
}

TeamDatabase::~TeamDatabase()
{
    // Closed and ended on the worker's own thread, after what was queued before. A worker stuck in a
    // query (a server that stopped answering) is left to end with the process rather than hold it.
    QMetaObject::invokeMethod(d->worker, [w = d->worker] {
        w->close();
        QThread::currentThread()->quit();
    });
    // Deleted only once the thread has ended: destroying a QThread that still runs aborts the
    // program.
    if (d->thread->wait(QDeadlineTimer(5000))) {
        delete d->worker;
        delete d->thread;
    }
    if (QSqlDatabase::contains(d->localName)) {
        QSqlDatabase::database(d->localName, false).close();
        QSqlDatabase::removeDatabase(d->localName);
    }
}

// Returns false when the file could not be used, though the object then works on an in-memory
// database with the same tables. It may be called again, which closes the earlier file first.
bool TeamDatabase::openLocal(const QString& path)
{
    if (QSqlDatabase::contains(d->localName)) {
        QSqlDatabase::database(d->localName, false).close();
        QSqlDatabase::removeDatabase(d->localName);
    }
    d->localProblem.clear();
    bool ok = d->openLocalAt(path);
    if (!ok) {
        d->localProblem = QStringLiteral("the team database's local file %1 cannot be used: what waits to be sent and "
                                         "the last ban list are kept only while Keldrin runs")
                              .arg(path);
        // The failed connection's name must be free before addDatabase() uses it again. No
        // QSqlDatabase or QSqlQuery of it may be alive here, which holds because openLocalAt()
        // keeps its own local.
        QSqlDatabase::removeDatabase(d->localName);
        d->openLocalAt(QStringLiteral(":memory:"));
    }
    d->loadLocal();
    Q_EMIT bansChanged();
    return ok;
}

QString TeamDatabase::localProblem() const
{
    return d->localProblem;
}

void TeamDatabase::setConnection(const QString& connection, const QString& admin, const QString& password)
{
    // The outbox has to exist before anything can be queued, so without a file it lives in memory.
    if (!QSqlDatabase::contains(d->localName))
        openLocal(QStringLiteral(":memory:"));
    // Taken over before the comparison below: a new name applies to later bans and needs no
    // reconnecting.
    d->admin = admin;
    if (connection == d->connection && password == d->password)
        return;
    d->connection = connection;
    d->password = password;
    d->settings = parseTeamConnection(connection);
    // Queued behind the calls the worker already has, so it runs after them on the worker's
    // thread.
    QMetaObject::invokeMethod(d->worker, [w = d->worker] { w->close(); });
    d->connecting = false;
    d->sending = false;
    // No waiting time is carried over from the former connection. Connecting is only announced
    // below; the attempt itself starts in the next tick().
    d->nextAttempt = QDateTime();
    if (connection.trimmed().isEmpty())
        d->setState(State::Off, {});
    else if (!d->settings.problem.isEmpty())
        d->setState(State::Unreachable,
                    QStringLiteral("the team database's connection string cannot be used: ") + d->settings.problem);
    else
        d->setState(State::Connecting, {});
}

// Drives everything that depends on time: connecting, retrying, sending what waits and checking
// the ban list. The caller supplies the clock. A string that cannot be parsed is not tried, and
// its problem stands until setConnection() brings another.
void TeamDatabase::tick(const QDateTime& now)
{
    d->now = now;
    if (d->connection.trimmed().isEmpty() || !d->settings.problem.isEmpty())
        return;
    // The system clock put back: what was due some seconds on is due as many seconds on by the clock
    // as it is now, not an hour later.
    if (d->nextAttempt.isValid() && d->nextAttempt > now.addSecs(kRetrySeconds))
        d->nextAttempt = now.addSecs(kRetrySeconds);
    if (d->lastBanCheck.isValid() && d->lastBanCheck > now)
        d->lastBanCheck = now;
    if (d->state != State::Online) {
        // An attempt still running is not doubled, even when it outlasts the retry time.
        if (!d->connecting && (!d->nextAttempt.isValid() || now >= d->nextAttempt))
            d->startConnect();
        return;
    }
    d->flush();
    if (!d->lastBanCheck.isValid() || d->lastBanCheck.secsTo(now) >= kBanCheckSeconds) {
        d->lastBanCheck = now;
        QMetaObject::invokeMethod(d->worker, [w = d->worker] { w->checkBans(false); });
    }
}

TeamDatabase::State TeamDatabase::state() const
{
    return d->state;
}

QString TeamDatabase::problem() const
{
    return d->problem;
}

void TeamDatabase::recordTable(const QString& server, const QList<SeenPlayer>& players, const QDateTime& at)
{
    // Only without a team database is a table dropped. While the server is unreachable it goes
    // into the outbox and is sent later.
    if (d->state == State::Off)
        return;
    QJsonArray rows;
    for (const SeenPlayer& player : players) {
        // Each player becomes a pair of name and address. A table in which nobody has an address
        // leaves no entry at all.
        if (!player.ip.isEmpty())
            rows.append(QJsonArray {player.name, player.ip});
    }
    if (rows.isEmpty())
        return;
    d->addToOutbox(QStringLiteral("table"),
                   QJsonObject {{QStringLiteral("server"), server},
                                {QStringLiteral("at"), at.toMSecsSinceEpoch()},
                                {QStringLiteral("players"), rows}});
    d->flush();
}

// The ban counts here at once, also while the team database is unreachable. When problem is given
// it is set in either case, to empty if the entry is accepted.
bool TeamDatabase::addBan(const QString& entry, const QString& reason, const QDateTime& at, QString* problem)
{
    QString why = teamBanProblem(entry);
    if (why.isEmpty() && d->state == State::Off)
        why = QStringLiteral("no team database");
    if (problem)
        *problem = why;
    if (!why.isEmpty())
        return false;
    d->addToOutbox(QStringLiteral("ban+"),
                   QJsonObject {{QStringLiteral("entry"), entry},
                                {QStringLiteral("by"), d->admin},
                                {QStringLiteral("at"), at.toMSecsSinceEpoch()},
                                {QStringLiteral("reason"), reason}});
    // Before the signal, so that a slot which calls bans() or isBanned() finds the new entry.
    d->recompute();
    Q_EMIT bansChanged();
    d->flush();
    return true;
}

// The entry is not checked, so a refused one can be taken off the team's list as well.
void TeamDatabase::removeBan(const QString& entry)
{
    if (d->state == State::Off)
        return;
    d->addToOutbox(QStringLiteral("ban-"), QJsonObject {{QStringLiteral("entry"), entry}});
    d->recompute();
    Q_EMIT bansChanged();
    d->flush();
}

QList<TeamBan> TeamDatabase::bans() const
{
    return d->enforced;
}

QList<RefusedTeamBan> TeamDatabase::refusedBans() const
{
    return d->refused;
}

// Single addresses are looked up in the index, and only ranges need the loop. The comparison is of
// text, letter case included, so ip must be spelled as the entries are.
bool TeamDatabase::isBanned(const QString& ip) const
{
    if (d->enforcedIndex.contains(ip))
        return true;
    for (const TeamBan& ban : d->enforced) {
        if (ban.entry.endsWith(u'*') && ip.startsWith(QStringView(ban.entry).chopped(1)))
            return true;
    }
    return false;
}

// Returns a number that searchFinished repeats, so answers can be told apart when several searches
// run.
int TeamDatabase::search(const QString& text, int limit)
{
    const int request = d->nextRequest++;
    if (d->state != State::Online) {
        // Queued, so that the caller has the returned number before the signal that carries it.
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                Q_EMIT searchFinished(request, {}, 0, QStringLiteral("the team database cannot be reached"));
            },
            Qt::QueuedConnection);
        return request;
    }
    const QString trimmed = text.trimmed();
    QString range;
    // A valid range is passed on as the text before its star, "10.1.2." for 10.1.2.*. For other
    // text range stays empty.
    if (trimmed.endsWith(u'*') && checkBanEntry(trimmed).problem.isEmpty())
        range = trimmed.chopped(1);
    QMetaObject::invokeMethod(d->worker, [w = d->worker, request, p = plainPlayerName(text), trimmed, range, limit] {
        w->search(request, p, trimmed, range, limit);
    });
    return request;
}

int TeamDatabase::pendingCount() const
{
    return d->pending;
}

QString teamStateWords(TeamDatabase::State before, TeamDatabase::State now, const QString& problem)
{
    using State = TeamDatabase::State;
    if (now == State::Unreachable) {
        QString why = problem;
        // The longer lead is tried first, because the shorter is its beginning and would leave ":
        // " in front of the reason. "the team database cannot be reached: timeout" ends as "team
        // database cannot be reached: timeout", without saying it twice.
        for (const QLatin1String lead : {QLatin1String("the team database cannot be reached: "),
                                         QLatin1String("the team database cannot be reached")}) {
            if (why.startsWith(lead)) {
                why = why.mid(lead.size());
                break;
            }
        }
        return why.isEmpty() ? QStringLiteral("team database cannot be reached")
                             : QStringLiteral("team database cannot be reached: ") + why;
    }
    if (now == State::Online && before == State::Unreachable)
        return QStringLiteral("team database reached again");
    if (now == State::Online && before != State::Online)
        return QStringLiteral("team database connected");
    // Off, Connecting and staying Online give no words, so a caller can take empty as nothing to
    // report.
    return {};
}

} // namespace keldrin
