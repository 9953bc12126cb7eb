// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The player records: recording one 64-player table, and searches over a million records.
//
// The million-record database is written once (a few tens of seconds) into the system's temporary
// folder as keldrin-bench-records-v<schema>-<n>.db and used again by later runs; delete it to write it
// afresh.
// Its records: names of two to four syllables, some with colour codes; addresses spread over
// 10.0.0.0/8, one regular coming back under many names from 10.20.30.40; 50 servers; last seen spread over 30 days.
// The figures: CPU time (the main thread's); for the searches, the first 200 results of the search
// the window runs as the administrator types, with and without the number found in all.

#include "records/PlayerRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace keldrin;

namespace {

constexpr int kRecords = 1'000'000;
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);

const char* const kSyllables[] = {"ka", "zu",  "mor", "den", "vi",  "tra", "lo",  "sen", "gar", "ix",
                                  "pe", "rho", "an",  "qu",  "bel", "dra", "nyx", "or",  "sil", "te"};

QString syntheticName(QRandomGenerator& random)
{
    QString name;
    const int parts = 2 + int(random.bounded(3));
    for (int i = 0; i < parts; ++i) {
        if (random.bounded(8) == 0)
            name += QStringLiteral("^%1").arg(random.bounded(10));
        QString syllable = QString::fromLatin1(kSyllables[random.bounded(int(std::size(kSyllables)))]);
        if (i == 0)
            syllable[0] = syllable[0].toUpper();
        name += syllable;
    }
    if (random.bounded(3) == 0)
        name += QString::number(random.bounded(100));
    return name;
}

QString syntheticAddress(QRandomGenerator& random)
{
    return QStringLiteral("10.%1.%2.%3").arg(random.bounded(256)).arg(random.bounded(256)).arg(1 + random.bounded(254));
}

/// The million-record database, written once through the store itself: 64 players a table.
QString millionRecords()
{
    const QString path = QDir::temp().filePath(QStringLiteral("keldrin-bench-records-v2-%1.db").arg(kRecords));
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QRandomGenerator random(31);
    {
        PlayerRecords store;
        if (!store.open(partial))
            qFatal("bench: %s", qPrintable(store.problem()));
        // The newest records are the last written: tables in order of time.
        const qint64 spanSeconds = 30LL * 24 * 3600;
        int written = 0;
        for (int table = 0; written < kRecords; ++table) {
            QList<SeenPlayer> players;
            for (int i = 0; i < 64 && written < kRecords; ++i, ++written)
                players.append({syntheticName(random), syntheticAddress(random)});
            // One record in ten thousand is the troublemaker the searches look for.
            if (table % 156 == 0)
                players.last().name = QStringLiteral("^1Evil^7Guy%1").arg(table % 7);
            // A regular who comes back from one address under many names.
            if (table % 16 == 0)
                players.first().ip = QStringLiteral("10.20.30.40");
            store.recordTable(QStringLiteral("Server %1").arg(table % 50), players,
                              kStart.addSecs(spanSeconds * written / kRecords));
        }
    }
    QFile::rename(partial, path);
    QFile::remove(partial + QStringLiteral("-wal"));
    return path;
}

void recordTable(benchmark::State& state, bool newPlayers)
{
    QTemporaryDir dir;
    PlayerRecords store;
    if (!store.open(dir.filePath(QLatin1String(PlayerRecords::kFileName))))
        qFatal("bench: %s", qPrintable(store.problem()));
    QRandomGenerator random(7);
    QList<SeenPlayer> players;
    for (int i = 0; i < 64; ++i)
        players.append({syntheticName(random), syntheticAddress(random)});
    QDateTime at = kStart;
    store.recordTable(QStringLiteral("Server 1"), players, at);
    int round = 0;
    for (auto _ : state) {
        at = at.addSecs(10);
        if (newPlayers) {
            state.PauseTiming();
            for (SeenPlayer& p : players)
                p.name = QStringLiteral("p%1-%2").arg(round).arg(p.ip);
            ++round;
            state.ResumeTiming();
        }
        store.recordTable(QStringLiteral("Server 1"), players, at);
    }
    state.counters["players"] = 64;
}

/// The same 64 players staying on, one record each updated in place.
void BM_RecordTableSamePlayers(benchmark::State& state)
{
    recordTable(state, false);
}
BENCHMARK(BM_RecordTableSamePlayers)->Repetitions(5)->ReportAggregatesOnly(true);

/// 64 players never seen before: 64 new records, each into the trigram index.
void BM_RecordTableNewPlayers(benchmark::State& state)
{
    recordTable(state, true);
}
BENCHMARK(BM_RecordTableNewPlayers)->Repetitions(5)->ReportAggregatesOnly(true);

PlayerRecords& million()
{
    static PlayerRecords* store = [] {
        auto* s = new PlayerRecords;
        if (!s->open(millionRecords()))
            qFatal("bench: %s", qPrintable(s->problem()));
        return s;
    }();
    return *store;
}

void search(benchmark::State& state, const QString& text, bool counted)
{
    PlayerRecords& store = million();
    qint64 total = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<PlayerRecord> records = store.search(text, 200, counted ? &total : nullptr);
        found = records.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["shown"] = double(found);
    if (counted)
        state.counters["total"] = double(total);
}

void BM_SizeOnDisk(benchmark::State& state)
{
    million();
    const QString path = millionRecords();
    const double bytes = double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes);
    state.counters["records"] = kRecords;
    state.counters["bytes_per_record"] = bytes / kRecords;
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_SizeOnDisk)->Iterations(1);

} // namespace

#define KELDRIN_SEARCH(name, text)                                                                                     \
    BENCHMARK_CAPTURE(search, name, QStringLiteral(text), false)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK_CAPTURE(search, name##_counted, QStringLiteral(text), true)->Unit(benchmark::kMillisecond)

KELDRIN_SEARCH(rare_name_part, "evilguy");
KELDRIN_SEARCH(common_name_part, "mor");
KELDRIN_SEARCH(two_letters, "ka");
KELDRIN_SEARCH(two_letters_rare, "xq");
KELDRIN_SEARCH(two_letters_nowhere, "zz");
KELDRIN_SEARCH(no_such_name, "zzzqqq");
KELDRIN_SEARCH(digit, "9");
KELDRIN_SEARCH(address, "10.20.30.40");
KELDRIN_SEARCH(range_last_part, "10.20.30.*");
KELDRIN_SEARCH(range_two_parts, "10.20.*");
KELDRIN_SEARCH(range_one_part, "10.*");
