// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reply handling without a window: what one status reply costs in the core, and its parts.
#include "StatusTables.h"
#include "link/ConsoleBuffer.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "players/PingHistory.h"
#include "players/StatusTable.h"

#include <benchmark/benchmark.h>

namespace {

using namespace keldrin;

// Answers as a window would with one banned address and high-ping kicking on at 400.
class BenchHost : public ReplyHost
{
public:
    QString foregroundWindowTitle() override { return QStringLiteral("Keldrin 3.2 - Tolvane"); }
    bool stopWhenInGame() override { return true; }
    bool highPingKick() override { return true; }
    QString minPingText() override { return QStringLiteral("400"); }
    QStringList bans() override { return {QStringLiteral("192.168.1.1"), QStringLiteral("10.0.3.103")}; }
    void showUserInfo(const QString&) override { }
};

// The queue keeps what the kicks add; empty it now and then, untimed, so that it stays short.
void drainWhenLong(benchmark::State& state, SendQueue& queue)
{
    if (queue.size() < 64)
        return;
    state.PauseTiming();
    while (!queue.isEmpty()) {
        queue.markHeadSent();
        queue.RemoveFirst();
    }
    state.ResumeTiming();
}

// One 64-slot status reply through the core: head, console, parse, player list, ban and ping kicks.
void BM_StatusReplyCore(benchmark::State& state)
{
    WindowState st;
    SendQueue queue;
    BenchHost host;
    ReplyIntake intake(st, queue, host);
    intake.handleDatagram(bench::variableReply("sv_privateClients", 4));
    intake.handleDatagram(bench::variableReply("sv_maxclients", 64));
    const QByteArray tables[] = {bench::statusReply(64, 0), bench::statusReply(64, 1)};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(intake.handleDatagram(tables[i++ & 1]));
        drainWhenLong(state, queue);
    }
}
BENCHMARK(BM_StatusReplyCore)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The largest slot count and a table of 10,000 rows: a fresh intake told of 32,767 slots, then
// handling the table (the ban check and the high-ping strikes of every row included).
void BM_LargestTableCore(benchmark::State& state)
{
    const QByteArray table = bench::statusReply(10000, 0);
    for (auto _ : state) {
        WindowState st;
        SendQueue queue;
        BenchHost host;
        ReplyIntake intake(st, queue, host);
        intake.handleDatagram(bench::variableReply("sv_maxclients", 32767));
        benchmark::DoNotOptimize(intake.handleDatagram(table));
    }
}
BENCHMARK(BM_LargestTableCore)->Unit(benchmark::kMillisecond);

// Cutting the 64 rows of a table, the parser's innermost work.
void BM_CutStatusRows(benchmark::State& state)
{
    const QString text = QString::fromLatin1(bench::statusReply(64, 0).mid(11));
    const QStringList lines = text.split(u'\n');
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(cutStatusLine(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_CutStatusRows)->Unit(benchmark::kMicrosecond);

// The ping history of a 64-slot server: a look and a strike (or a clear) for every slot.
void BM_PingHistory64(benchmark::State& state)
{
    QString history = PingHistory::build(64);
    qint16 flag = 0;
    for (auto _ : state) {
        for (qint16 slot = 0; slot < 64; ++slot) {
            benchmark::DoNotOptimize(PingHistory::PingCheck(history, slot));
            if (slot % 4 == 0)
                PingHistory::AddPingStrike(history, slot, flag);
            else
                PingHistory::ClearPingStrikes(history, slot, flag);
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PingHistory64)->Unit(benchmark::kMicrosecond);

// One short reply appended to a console that holds 9,900 characters (not yet past the limit).
void BM_ConsoleBufferAppendNearFull(benchmark::State& state)
{
    const QString filler = QString(9898, u'x');
    const QString reply = QStringLiteral("console: hello\n");
    ConsoleBuffer console;
    for (auto _ : state) {
        state.PauseTiming();
        console.clear();
        console.appendReply(filler);
        state.ResumeTiming();
        benchmark::DoNotOptimize(console.appendReply(reply));
    }
}
BENCHMARK(BM_ConsoleBufferAppendNearFull);

} // namespace
