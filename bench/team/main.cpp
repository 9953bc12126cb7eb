// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-team-bench: a team database under the load of a team: KELDRIN_TEAM_COPIES copies of Keldrin
// (20) that each watch the same KELDRIN_TEAM_SERVERS servers (50) of 64 players, a table every ten
// seconds per server, against a PostgreSQL server started for the run (durable: fsync on). Reports the
// rows upserted a second, each table's write time (recorded to acknowledged, through the outbox),
// the delay until a ban added in one copy is enforced by the others, and the database's size after
// a month of distinct players written through the same path.

#include "PostgresServer.h"
#include "records/TeamDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

using namespace keldrin;

namespace {

// The test is on ok and not on the value, so a variable set to 0 counts as 0; the fallback is used
// when the variable is unset or does not parse as an integer.
int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Takes its own copy of the values, so that sorting leaves the caller's list in the order the
// figures came in.
double percentile(std::vector<double> values, double p)
{
    // Besides giving 0 for no measurements, this keeps size() - 1 below from wrapping round to a
    // huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Picks the nearest measured value and does not interpolate. With 20 values, p = 0.95 gives
    // 0.95 * 19 + 0.5 = 18.55, so index 18; p = 1.0 gives 19.5, so index 19, the largest.
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The same server and generation give the same 64 players, so later generations mostly repeat
// known players and bring in a few new ones.
QList<SeenPlayer> table(int server, int generation)
{
    QList<SeenPlayer> players;
    for (int slot = 0; slot < 64; ++slot) {
        // A slot's player changes now and then, as a thousand different players a day come and go.
        const int player = generation / (10 + slot) * 64 + slot;
        players.append({QStringLiteral("^%1Player%2_%3").arg(slot % 10).arg(server).arg(player),
                        QStringLiteral("10.%1.%2.%3").arg(server).arg(player / 250 % 250).arg(player % 250)});
    }
    return players;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int copies = setting("KELDRIN_TEAM_COPIES", 20);
    const int servers = setting("KELDRIN_TEAM_SERVERS", 50);
    const int seconds = setting("KELDRIN_TEAM_SECONDS", 60);
    const int monthPlayersPerServerDay = setting("KELDRIN_TEAM_PLAYERS_A_DAY", 1000);
    const int monthDays = setting("KELDRIN_TEAM_MONTH_DAYS", 30);

    test::PostgresServer server(test::PostgresServer::Options {true});
    if (!server.start()
        || !server.createRoleAndDatabase(QStringLiteral("clan"), QStringLiteral("pw"), QStringLiteral("keldrin"))) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
        return 2;
    }
    const QString connection = server.connectionString(QStringLiteral("clan"), QStringLiteral("keldrin"));
    QTemporaryDir folders;
    std::vector<std::unique_ptr<TeamDatabase>> team;
    // One queue per copy with the times, in microseconds on the clock below, of tables recorded
    // and not yet acknowledged, oldest first.
    std::vector<std::deque<qint64>> recordedAt(copies);
    std::vector<double> writeMs;
    qint64 rowsAcknowledged = 0;
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < copies; ++c) {
        auto copy = std::make_unique<TeamDatabase>();
        // Each copy has its own local file and user name, as separate installations would; the
        // files go with the temporary folder.
        copy->openLocal(folders.filePath(QStringLiteral("copy%1.db").arg(c)));
        copy->setConnection(connection, QStringLiteral("admin%1").arg(c), QStringLiteral("pw"));
        // c is captured by value because the loop variable is gone when the signal comes. The
        // check for an empty queue is needed: the month's tables further down push no times, so
        // their acknowledgements have nothing to take from the front.
        QObject::connect(copy.get(), &TeamDatabase::sent, [&, c](int entries) {
            for (int i = 0; i < entries && !recordedAt[c].empty(); ++i) {
                writeMs.push_back(double(clock.nsecsElapsed() / 1000 - recordedAt[c].front()) / 1000.0);
                recordedAt[c].pop_front();
            }
        });
        // Moving the pointer does not move the object, so the connection made above stays valid.
        team.push_back(std::move(copy));
    }
    QDateTime now = QDateTime::currentDateTimeUtc();
    auto tickAll = [&] {
        now = QDateTime::currentDateTimeUtc();
        for (auto& copy : team)
            copy->tick(now);
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, tickAll);
    ticker.start(1000);
    // The timer first fires after a second; this call gives the copies their first tick at once.
    tickAll();
    while (std::any_of(team.begin(), team.end(), [](auto& t) { return t->state() != TeamDatabase::State::Online; }))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    // Each copy's servers are spread over the ten seconds; copies are offset from each other.
    const qint64 start = clock.nsecsElapsed() / 1000;
    // Widened before the multiplication, as an int of microseconds would overflow after about 35
    // minutes.
    const qint64 end = start + qint64(seconds) * 1000000;
    // With the defaults 20 * 50 = 1000 tables every ten seconds, or one each 10 ms.
    const int tablesPerPeriod = copies * servers;
    int sentTables = 0;
    std::vector<double> banDelays;
    int bansAdded = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed() / 1000;
        // Capped at the end, so that a late timer call cannot send more than the run asks for.
        const qint64 due = std::min(t, end) - start;
        // The target comes from the time passed and not from the number of timer calls, so a
        // delayed call catches up. After 2.5 s with the defaults it is 2500000 * 1000 / 10000000 =
        // 250 tables.
        const int shouldHaveSent = int(due * tablesPerPeriod / 10000000);
        while (sentTables < shouldHaveSent) {
            // Neighbouring tables go to different copies, and the server moves on once every copy
            // has had its turn. Table 1234 with the defaults goes to copy 14, server 61 % 50 = 11,
            // generation 1.
            const int c = sentTables % copies;
            const int s = sentTables / copies % servers;
            const int generation = sentTables / tablesPerPeriod;
            // Pushed before the table is recorded, so that the write time includes the recording
            // itself and an acknowledgement finds its entry.
            recordedAt[c].push_back(clock.nsecsElapsed() / 1000);
            team[c]->recordTable(QStringLiteral("Server %1").arg(s), table(s, generation),
                                 QDateTime::currentDateTimeUtc());
            rowsAcknowledged += 64;
            ++sentTables;
        }
    });
    feeder.start(10);
    // A ban every five seconds from one copy; every other copy's delay until it enforces it.
    QTimer banner;
    QObject::connect(&banner, &QTimer::timeout, [&] {
        const int from = bansAdded % copies;
        // A new address for each ban: number 260 gets 10.250.1.10. With the default 50 servers, no
        // player in table() has 250 as the second number.
        const QString ip = QStringLiteral("10.250.%1.%2").arg(bansAdded / 250).arg(bansAdded % 250);
        ++bansAdded;
        const qint64 added = clock.nsecsElapsed() / 1000;
        auto waiting = std::make_shared<int>(copies - 1);
        for (int c = 0; c < copies; ++c) {
            if (c == from)
                continue;
            // The handler has to disconnect itself, but its connection is known only after connect
            // returns. The shared pointer is filled then and lives on in the handler after this
            // function has ended.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(team[c].get(), &TeamDatabase::bansChanged, [&, c, ip, added, connection] {
                // The signal may be about another ban, so the copy is asked about this address. A
                // copy that never gets that far adds no delay, and the count printed at the end is
                // then lower.
                if (team[c]->isBanned(ip)) {
                    banDelays.push_back(double(clock.nsecsElapsed() / 1000 - added) / 1000.0);
                    QObject::disconnect(*connection);
                }
            });
        }
        // Added only after the other copies have their handlers, so that none can miss the change.
        team[from]->addBan(ip, QStringLiteral("bench"), QDateTime::currentDateTimeUtc());
    });
    banner.start(5000);
    while (clock.nsecsElapsed() / 1000 < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    feeder.stop();
    banner.stop();
    // The timer for ticks keeps running while the outboxes empty. The wait ends after 60 seconds
    // even if entries are left.
    const qint64 drainStart = clock.nsecsElapsed() / 1000;
    while (std::any_of(team.begin(), team.end(), [](auto& t) { return t->pendingCount() > 0; })
           && clock.nsecsElapsed() / 1000 - drainStart < 60000000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Runs to the end of the drain, so a backlog left by the load lowers the rate of rows a
    // second.
    const double elapsed = double(clock.nsecsElapsed() / 1000 - start) / 1e6;
    const qint64 rowsAfterLoad
        = server.valueAsSuperuser(QStringLiteral("keldrin"), QStringLiteral("SELECT count(*) FROM keldrin_players"))
              .toLongLong();
    const qint64 sizeAfterLoad
        = server.valueAsSuperuser(QStringLiteral("keldrin"), QStringLiteral("SELECT pg_database_size('keldrin')"))
              .toLongLong();

    std::printf("team database load: %d copies x %d servers x 64 players, a table every 10 s per server, %d s\n",
                copies, servers, seconds);
    std::printf("  tables written      %d (%.1f a second asked)\n", sentTables, double(tablesPerPeriod) / 10.0);
    std::printf("  row upserts         %.0f a second sustained (%lld rows in %.1f s, outbox drained)\n",
                double(rowsAcknowledged) / elapsed, static_cast<long long>(rowsAcknowledged), elapsed);
    std::printf("  table write         median %.1f ms, 95th percentile %.1f ms, max %.1f ms (%zu tables)\n",
                percentile(writeMs, 0.5), percentile(writeMs, 0.95), percentile(writeMs, 1.0), writeMs.size());
    std::printf(
        "  ban propagation     median %.1f ms, 95th percentile %.1f ms, max %.1f ms (%zu copies told of %d bans)\n",
        percentile(banDelays, 0.5), percentile(banDelays, 0.95), percentile(banDelays, 1.0), banDelays.size(),
        bansAdded);
    std::printf("  after the load      %lld records, database %.1f MB\n", static_cast<long long>(rowsAfterLoad),
                double(sizeAfterLoad) / 1e6);
    std::fflush(stdout);

    // A month of distinct players, written by one copy through the same path, in 64-player tables.
    const qint64 monthRecords = qint64(servers) * monthPlayersPerServerDay * monthDays;
    QElapsedTimer monthClock;
    monthClock.start();
    TeamDatabase& writer = *team.front();
    qint64 written = 0;
    while (written < monthRecords) {
        // Holds back new tables while more than 200 entries wait, so that the outbox does not grow
        // with the whole month; the events processed here are what lets it empty.
        if (writer.pendingCount() > 200) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            continue;
        }
        QList<SeenPlayer> players;
        // The last table may be short: 1500000 records are 23437 full tables and one of 32
        // players.
        for (int i = 0; i < 64 && written < monthRecords; ++i, ++written) {
            // The number is spread over three parts of the address in base 250, so player 1234567
            // gets 172.19.188.67. Addresses repeat only after 15625000 players.
            players.append({QStringLiteral("Month^3Player%1").arg(written),
                            QStringLiteral("172.%1.%2.%3")
                                .arg(written / 62500 % 250)
                                .arg(written / 250 % 250)
                                .arg(written % 250)});
        }
        writer.recordTable(QStringLiteral("Server %1").arg(written / monthPlayersPerServerDay % servers), players,
                           QDateTime::currentDateTimeUtc());
        QCoreApplication::processEvents();
    }
    // No time limit here, as the sizes below are meant for the complete month.
    while (writer.pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Clears dead row versions left by updates and refreshes the planner's statistics before the
    // sizes are read and the searches timed.
    server.execAsSuperuser(QStringLiteral("keldrin"), QStringLiteral("VACUUM ANALYZE keldrin_players"));
    // Counts the load's players as well as the month's, so the bytes a record are divided by what
    // the table really holds.
    const qint64 records
        = server.valueAsSuperuser(QStringLiteral("keldrin"), QStringLiteral("SELECT count(*) FROM keldrin_players"))
              .toLongLong();
    const qint64 size
        = server.valueAsSuperuser(QStringLiteral("keldrin"), QStringLiteral("SELECT pg_database_size('keldrin')"))
              .toLongLong();
    const qint64 players = server
                               .valueAsSuperuser(QStringLiteral("keldrin"),
                                                 QStringLiteral("SELECT pg_total_relation_size('keldrin_players')"))
                               .toLongLong();
    std::printf(
        "  a month             %lld distinct records written in %.0f s (%d servers x %d new players a day x %d days)\n",
        static_cast<long long>(monthRecords), double(monthClock.elapsed()) / 1000.0, servers, monthPlayersPerServerDay,
        monthDays);
    std::printf("  size after a month  database %.1f MB, players table with its indexes %.1f MB, %.0f bytes a record "
                "(%lld records)\n",
                double(size) / 1e6, double(players) / 1e6, double(players) / double(records),
                static_cast<long long>(records));

    // Searches over the month's records.
    for (const QString& text :
         {QStringLiteral("player12345"), QStringLiteral("172.1.2.3"), QStringLiteral("172.1.*")}) {
        QElapsedTimer searchClock;
        searchClock.start();
        bool done = false;
        qint64 found = 0;
        // The handler refers to done and found, which live for one pass of the loop; it must be
        // disconnected before they go, or the next search would write to them.
        auto connection = QObject::connect(&writer, &TeamDatabase::searchFinished,
                                           [&](int, const QList<PlayerRecord>&, qint64 total, const QString&) {
                                               done = true;
                                               found = total;
                                           });
        writer.search(text);
        // The result arrives through the event loop, so the time printed includes its delivery to
        // this thread.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QObject::disconnect(connection);
        std::printf("  search %-12s %.1f ms (%lld found)\n", qPrintable(text), double(searchClock.nsecsElapsed()) / 1e6,
                    static_cast<long long>(found));
    }
    return 0;
}
