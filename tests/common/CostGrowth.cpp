// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CostGrowth.h"

#include <QElapsedTimer>
#include <limits>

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

Growth fourfoldGrowth(const std::function<void(int)>& work, int n, int rounds, const std::function<void(int)>& prepare)
{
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
