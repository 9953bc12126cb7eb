// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reply handling through the window, under the offscreen platform: what a user's window does
// with a status reply and with a console line, paint included.
#include "Form1.h"
#include "StatusTables.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace keldrin;

// A shown window with a 64-slot server, one banned address on it and high-ping kicking at 400.
struct Window
{
    FakePlatform platform;
    QTemporaryDir dir;
    Form1 w {platform, dir.path()};

    Window()
    {
        w.show();
        w.controls().Bans->addItem(QStringLiteral("10.0.3.103"));
        w.controls().Check1->setChecked(true);
        w.controls().MinPing->setText(QStringLiteral("400"));
        w.Winsock1_DataArrival(bench::variableReply("sv_privateClients", 4));
        w.Winsock1_DataArrival(bench::variableReply("sv_maxclients", 64));
        QApplication::processEvents();
    }

    // Whether one reply took the whole path: 64 rows shown and the banned player kicked. A
    // benchmark whose fixture stopped doing the work would otherwise report a fine time.
    bool doesTheWork()
    {
        w.Winsock1_DataArrival(bench::statusReply(64, 0));
        QApplication::processEvents();
        const bool work = w.controls().ListView1->topLevelItemCount() == 64
            && w.queue().entries().contains(QStringLiteral("clientkick 3"));
        while (!w.queue().isEmpty()) {
            w.queue().markHeadSent();
            w.queue().RemoveFirst();
        }
        return work;
    }

    // What the kicks queue stays in the queue (no server answers here): empty it, untimed.
    void drainWhenLong(benchmark::State& state)
    {
        if (w.queue().size() < 64)
            return;
        state.PauseTiming();
        while (!w.queue().isEmpty()) {
            w.queue().markHeadSent();
            w.queue().RemoveFirst();
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
};

// 64-slot status replies through Winsock1_DataArrival, as they arrive: the queue's head, the
// console, the parse, the player list and the kicks. The layout and paint each one leaves for the
// event loop run after it, timed when paintTimed, so that they do not pile up.
void statusReplies(benchmark::State& state, bool paintTimed)
{
    Window t;
    if (!t.doesTheWork()) {
        state.SkipWithError("the reply did not fill the player list and kick the banned player");
        return;
    }
    const QByteArray tables[] = {bench::statusReply(64, 0), bench::statusReply(64, 1)};
    int i = 0;
    for (auto _ : state) {
        t.w.Winsock1_DataArrival(tables[i++ & 1]);
        if (!paintTimed)
            state.PauseTiming();
        QApplication::processEvents();
        if (!paintTimed)
            state.ResumeTiming();
        t.drainWhenLong(state);
    }
}

// The handler alone.
void BM_StatusReplyThroughWindow(benchmark::State& state)
{
    statusReplies(state, false);
}
BENCHMARK(BM_StatusReplyThroughWindow)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// With the layout and paint that follow it: what the reply costs the user.
void BM_StatusReplyThroughWindowPainted(benchmark::State& state)
{
    statusReplies(state, true);
}
BENCHMARK(BM_StatusReplyThroughWindowPainted)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The player list of a server that claims 32,767 slots, built through the handler with its paint:
// replies of 32,767 and 32,766 slots in turn, so that each builds the list anew.
void BM_LargestSlotCountThroughWindow(benchmark::State& state)
{
    Window t;
    int i = 0;
    for (auto _ : state) {
        t.w.Winsock1_DataArrival(bench::variableReply("sv_maxclients", 32767 - (i++ & 1)));
        QApplication::processEvents();
    }
    if (t.w.controls().ListView1->topLevelItemCount() < 32766)
        state.SkipWithError("the list was not built");
}
BENCHMARK(BM_LargestSlotCountThroughWindow)->Unit(benchmark::kMillisecond);

// Status tables of `rows` rows on that list of 32,767 lines, through the handler with its paint.
void tablesOnLargestSlotCount(benchmark::State& state, int rows)
{
    Window t;
    t.w.Winsock1_DataArrival(bench::variableReply("sv_maxclients", 32767));
    QApplication::processEvents();
    const QByteArray tables[] = {bench::statusReply(rows, 0), bench::statusReply(rows, 1)};
    int i = 0;
    for (auto _ : state) {
        t.w.Winsock1_DataArrival(tables[i++ & 1]);
        QApplication::processEvents();
        t.drainWhenLong(state);
    }
    if (t.w.controls().ListView1->topLevelItemCount() != 32767)
        state.SkipWithError("the list does not hold 32,767 lines");
}

// A 64-slot server's table shown on that list.
void BM_StatusReplyOnLargestSlotCount(benchmark::State& state)
{
    tablesOnLargestSlotCount(state, 64);
}
BENCHMARK(BM_StatusReplyOnLargestSlotCount)->Unit(benchmark::kMillisecond);

// Replies no real server sends: a table of 10,000 rows on 32,767 slots (739 kB in one call, beyond
// what a datagram carries), and the largest datagram UDP carries, 65,507 bytes of every byte value
// after the header.
void BM_TenThousandRowTableThroughWindow(benchmark::State& state)
{
    tablesOnLargestSlotCount(state, 10000);
}
BENCHMARK(BM_TenThousandRowTableThroughWindow)->Unit(benchmark::kMillisecond);

void BM_LargestRandomDatagramThroughWindow(benchmark::State& state)
{
    Window t;
    QByteArray datagram = bench::replyHeader();
    quint32 x = 99;
    while (datagram.size() < 65507) {
        x = x * 1664525u + 1013904223u; // any bytes will do, the same every run
        datagram += char(x >> 24);
    }
    for (auto _ : state) {
        t.w.Winsock1_DataArrival(datagram);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LargestRandomDatagramThroughWindow)->Unit(benchmark::kMillisecond);

// One short reply into the shown console while it holds 9,900 characters.
void BM_ConsoleAppendNearFull(benchmark::State& state)
{
    Window t;
    const auto refill = [&t](const QByteArray& body) {
        t.w.replyIntake().console().clear();
        t.w.controls().Main->clear();
        t.w.Winsock1_DataArrival(bench::replyHeader() + body);
        QApplication::processEvents();
        return int(t.w.replyIntake().console().text().size());
    };
    // Lines of 99 characters; the console rewrites line ends and keeps the reply's header, so
    // measure what a body gives and lengthen its last line to reach 9,900 exactly.
    QByteArray body;
    for (int line = 0; line < 90; ++line)
        body += QByteArray(99, char('a' + line % 26)) + '\n';
    body += QByteArray(9900 - refill(body), 'z');
    if (refill(body) != 9900) {
        state.SkipWithError("could not fill the console to 9,900 characters");
        return;
    }
    const QByteArray reply = bench::replyHeader() + "console: hello\n";
    for (auto _ : state) {
        state.PauseTiming();
        refill(body);
        state.ResumeTiming();
        t.w.Winsock1_DataArrival(reply);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ConsoleAppendNearFull)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
