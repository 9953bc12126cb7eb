// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "WindowState.h"

#include <QString>
#include <functional>

namespace keldrin {

class SendQueue;

/// What the one-second tick reads from the message rotator: its lines and the Delay box.
struct RotatorSource
{
    int count = 0;
    std::function<QString(int)> line;
    QString delayText;
};

/// What the tick leaves for the window to show.
struct TickDisplay
{
    QString delayQueue; // ticks until the next status poll
    QString status; // "Status : Idle" or "Status : Working"
    int progressMax = -1; // new maximum of the progress bar, -1 to keep it
    int progressValue = 1;
    bool statusPolled = false; // this tick queued the periodic status poll
};

/// The rotator interval in seconds from the Delay box: whole minutes (floored) times 60.
/// False when the box holds no number.
bool rotatorLimitSeconds(const QString& delayText, double* seconds);

/// What Go does once the socket is aimed: the counters start from zero, the password is copied for
/// every datagram, and the four start-up queries are appended without pruning. queriesOnce: a query
/// already queued is not queued again (a link started again after a failure, without anyone's Go).
void startSession(WindowState& state, SendQueue& queue, const QString& password, bool queriesOnce = false);

/// The send of one tick: what the queue has due goes out through send (one datagram), and is recorded
/// as sent only when send says it went.
void sendDue(SendQueue& queue, const std::function<bool(const QString& command)>& send);

/// One tick of the one-second scheduler, in its fixed order: cool-down counter, rotator line,
/// send the head (through sendFirst), status poll, countdown, idle/working, re-query, progress.
TickDisplay schedulerTick(WindowState& state, SendQueue& queue, const RotatorSource& rotator,
                          const std::function<void()>& sendFirst);

} // namespace keldrin
