// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The send queue, the one-second tick and the request datagram: the work Keldrin does every
// second of a session and every time something is queued.
#include "link/RconDatagram.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using keldrin::SendQueue;

const QString kStatus = QStringLiteral("status");

QString command(int i)
{
    return QStringLiteral("say \"message number %1\"").arg(i);
}

// A queue of n entries as a silent server leaves it: commands with one "status" near the head.
std::unique_ptr<SendQueue> queueOf(int n)
{
    auto queue = std::make_unique<SendQueue>();
    for (int i = 0; i < n; ++i)
        queue->appendDirect(i == 1 ? kStatus : command(i));
    return queue;
}

// One AddToQueue of an ordinary command onto a queue of n entries. The head is taken off after
// each one (as a reply would), so the queue keeps its length; that RemoveFirst is timed as well.
void BM_AddToQueue(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto queue = queueOf(n);
    const QString cmd = command(7);
    for (auto _ : state) {
        queue->AddToQueue(cmd);
        queue->markHeadSent();
        queue->RemoveFirst();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddToQueue)->Arg(10)->Arg(1000)->Arg(100000)->Complexity();

// The status poll on a queue of n entries that already holds a "status": the poll's AddToQueue
// appends a second one, and the next AddToQueue (any command) prunes it. The pair is timed.
void BM_AddToQueueAfterStatusPoll(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto queue = queueOf(n);
    const QString cmd = command(7);
    const int regrowAt = n + n / 10 + 16;
    for (auto _ : state) {
        queue->AddToQueue(kStatus);
        queue->AddToQueue(cmd);
        if (queue->size() > regrowAt) {
            // Each pass leaves one more command behind; start again from n before the length drifts.
            state.PauseTiming();
            queue = queueOf(n);
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AddToQueueAfterStatusPoll)->Arg(10)->Arg(1000)->Arg(100000)->Complexity();

// Building a queue of n entries with AddToQueue while the server does not answer: a status poll
// after every nine commands, as the ten-second poll and one command a second would give. The
// whole build is timed, so linear growth of this figure means a constant cost per AddToQueue.
void BM_FillQueueWhileSilent(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString cmd = command(7);
    for (auto _ : state) {
        SendQueue queue;
        for (int i = 0; i < n; ++i)
            queue.AddToQueue(i % 10 == 0 ? kStatus : cmd);
        benchmark::DoNotOptimize(queue.size());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FillQueueWhileSilent)->Arg(10)->Arg(1000)->Arg(100000)->Complexity()->Unit(benchmark::kMicrosecond);

// One tick of the one-second scheduler in a connected session: five rotator lines due every
// minute, the head sent as a datagram and answered at once.
void BM_SchedulerTick(benchmark::State& state)
{
    keldrin::WindowState st;
    st.rconPrefix = keldrin::rconPrefix();
    st.activePassword = QStringLiteral("secret");
    SendQueue queue;
    const QStringList lines
        = {QStringLiteral("Welcome to the server"), QStringLiteral("No spawn killing"),
           QStringLiteral("Visit our forum"), QStringLiteral("Be nice"), QStringLiteral("Have fun")};
    keldrin::RotatorSource rotator;
    rotator.count = int(lines.size());
    rotator.line = [&lines](int i) { return lines.at(i); };
    rotator.delayText = QStringLiteral("1");
    const auto sendFirst = [&] {
        if (const QString* head = queue.head()) {
            benchmark::DoNotOptimize(keldrin::buildRconDatagram(st.rconPrefix, st.activePassword, *head));
            queue.markHeadSent();
            queue.RemoveFirst();
        }
    };
    for (auto _ : state) {
        const keldrin::TickDisplay shown = keldrin::schedulerTick(st, queue, rotator, sendFirst);
        benchmark::DoNotOptimize(shown.delayQueue.size());
    }
}
BENCHMARK(BM_SchedulerTick);

void BM_BuildRconDatagram(benchmark::State& state)
{
    const QByteArray prefix = keldrin::rconPrefix();
    const QString password = QStringLiteral("s3cret-pass");
    const QString cmd = state.range(0) == 0 ? kStatus : QStringLiteral("say \"%1\"").arg(QString(150, u'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(keldrin::buildRconDatagram(prefix, password, cmd));
    state.SetLabel(state.range(0) == 0 ? "status" : "say, 150 characters");
}
BENCHMARK(BM_BuildRconDatagram)->Arg(0)->Arg(1);

} // namespace
