// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CostGrowth.h"

#include <QElapsedTimer>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

namespace keldrin::test {

qint64 threadCpuTime()
{
#ifdef Q_OS_WIN
    ULONG64 cycles = 0;
    if (QueryThreadCycleTime(GetCurrentThread(), &cycles))
        return qint64(cycles);
    // Wine does not count a thread's cycles, and its thread times move in steps of ten milliseconds.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
#else
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
}

QString Growth::describe(int n) const
{
    return QStringLiteral("n=%1: %2, 4n=%3: %4, ratio %5")
        .arg(n)
        .arg(small)
        .arg(4 * n)
        .arg(large)
        .arg(ratio(), 0, 'f', 2);
}

namespace {

// Large blocks freed by one round would go back to the system and come again as fresh pages in the
// next, and the kernel's zeroing of them, slower on a busy machine, would pass for the work's own
// cost: the large size's least cost then varied twofold from run to run. Kept in the heap, every
// round after the first works in memory it already has.
void keepFreedMemory()
{
#if defined(__GLIBC__)
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(kept);
#endif
}

} // namespace

Growth fourfoldGrowth(const std::function<void(int)>& work, int n, int rounds, const std::function<void(int)>& prepare)
{
    keepFreedMemory();
    Growth g {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int round = 0; round < rounds; ++round) {
        for (const int size : {n, 4 * n}) {
            if (prepare)
                prepare(size);
            const qint64 start = threadCpuTime();
            work(size);
            const qint64 cost = threadCpuTime() - start;
            qint64& least = size == n ? g.small : g.large;
            least = qMin(least, cost);
        }
    }
    return g;
}

} // namespace keldrin::test
