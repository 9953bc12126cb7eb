// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace keldrin::test {

/// What this thread has used of a processor so far: nanoseconds on Linux, cycles on Windows, where
/// the system counts them, and elsewhere (Wine) the monotonic clock's nanoseconds. Only ratios of two
/// readings mean anything. Time spent waiting for a core does not count (except on the fallback), so
/// a busy machine hardly moves it.
qint64 threadCpuTime();

/// How the cost of some work grows when its size is multiplied by four.
struct Growth
{
    qint64 small = 0; // least cost of work(n)
    qint64 large = 0; // least cost of work(4 n)
    double ratio() const { return double(large) / double(qMax<qint64>(small, 1)); }
    /// "n=..: a, 4n=..: b, ratio r" for the test's output.
    QString describe(int n) const;
};

/// Runs work(n) and work(4 * n) in turn, rounds times each, and keeps the least cost of each: the
/// rounds that lost the processor or its caches least. The cost of work that grows linearly with its
/// size grows about four times, that of work that grows with the square of its size about sixteen.
/// prepare(size), when given, runs before each work(size) and is not counted: to undo what the last
/// round left (a list of the other size to take down, say).
Growth fourfoldGrowth(const std::function<void(int)>& work, int n, int rounds = 5,
                      const std::function<void(int)>& prepare = {});

/// The most that fourfold work may cost and still count as growing linearly: twice the four of
/// linear work, for the scatter of a busy machine, and half the sixteen of work that grows with the
/// square of its size.
inline constexpr double kLinearAtMost = 8.0;

/// The most that fourfold work may cost and still count as not growing with its size: twice, for
/// the scatter, and half the four of work that grows linearly.
inline constexpr double kConstantAtMost = 2.0;

} // namespace keldrin::test
