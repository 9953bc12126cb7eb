// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Scheduler.h"

#include "SendQueue.h"

#include <cmath>
#include <limits>

namespace keldrin {

// Turns a once-a-second tick into queued server commands: rotator messages, a periodic status poll
// and a slower re-query of three variables. startSession zeroes the two polling counters and
// queues the first queries, then schedulerTick advances the counters kept in WindowState. Each
// counter is compared with its limit before the commands go into the SendQueue. Sending stays
// apart in sendDue, which the tick knows only as the sendFirst callback.
bool rotatorLimitSeconds(const QString& delayText, double* seconds)
{
    bool ok = false;
    const double minutes = delayText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(minutes))
        return false;
    *seconds = std::floor(minutes) * 60.0;
    return true;
}

namespace {

// Holds at the type's maximum, since a wrap to a negative value would start the wait over.
template<typename Counter> Counter saturatingIncrement(Counter v)
{
    return v == std::numeric_limits<Counter>::max() ? v : Counter(v + 1);
}

void rotatorStep(WindowState& st, SendQueue& queue, const RotatorSource& rotator)
{
    if (rotator.count <= 0)
        return;
    double limit = 0;
    if (!rotatorLimitSeconds(rotator.delayText, &limit))
        return; // no number in the box: no message this tick, the scheduler goes on
    if (st.rotatorSeconds < limit)
        return;
    // Lines removed since the last message can leave the index past the end: the first line goes out
    // rather than one that no longer exists, and the index wraps to 0 after it, as it would have.
    const bool pastTheEnd = st.rotatorIndex < 0 || st.rotatorIndex >= rotator.count;
    {
        // The rotator is the window's: its line waits with the window's own when the window stops.
        const SendQueue::WindowLines window(queue);
        queue.AddToQueue(QStringLiteral("say \"") + rotator.line(pastTheEnd ? 0 : st.rotatorIndex) + u'"');
    }
    st.rotatorIndex = pastTheEnd ? 0 : qint16(st.rotatorIndex + 1);
    st.rotatorSeconds = 1;
    if (st.rotatorIndex >= rotator.count)
        st.rotatorIndex = 0;
}

// A query waits in the queue once at most, as the status poll does: a server that stays silent for a
// day would otherwise collect a query every five minutes and, once back, answer them all before the
// status polls that keep it clean of banned players.
void appendQueryOnce(SendQueue& queue, const QString& query)
{
    for (int i = 0; i < queue.size(); ++i) {
        if (queue.at(i) == query)
            return;
    }
    queue.appendDirect(query);
}

} // namespace

void startSession(WindowState& st, SendQueue& queue, const QString& password, bool queriesOnce)
{
    st.statusTicks = 0;
    st.requeryTicks = 0;
    st.activePassword = password;
    for (const char* query : {"sv_privateclients", "sv_maxclients", "sv_maplist", "status"}) {
        if (queriesOnce)
            appendQueryOnce(queue, QString::fromLatin1(query));
        else
            queue.appendDirect(QString::fromLatin1(query));
    }
}

void sendDue(SendQueue& queue, const std::function<bool(const QString& command)>& send)
{
    const std::optional<SendQueue::Due> due = queue.dueOnTick();
    if (due && send(due->command))
        queue.markSent(*due);
}

TickDisplay schedulerTick(WindowState& st, SendQueue& queue, const RotatorSource& rotator,
                          const std::function<void()>& sendFirst)
{
    if (st.scriptIdleSeconds > 10000)
        st.scriptIdleSeconds = 10;
    st.scriptIdleSeconds = saturatingIncrement(st.scriptIdleSeconds);
    st.rotatorSeconds = saturatingIncrement(st.rotatorSeconds);

    rotatorStep(st, queue, rotator);

    sendFirst();

    TickDisplay out;
    if (st.statusTicks >= 10) {
        queue.AddToQueue(QStringLiteral("status"));
        st.statusTicks = 0;
        out.statusPolled = true;
    }
    st.statusTicks = qint16(st.statusTicks + 1);

    out.delayQueue = QString::number(11 - st.statusTicks);
    out.status = queue.isEmpty() ? QStringLiteral("Status : Idle") : QStringLiteral("Status : Working");

    if (st.requeryTicks > 300) {
        appendQueryOnce(queue, QStringLiteral("sv_maplist"));
        appendQueryOnce(queue, QStringLiteral("sv_privateclients"));
        appendQueryOnce(queue, QStringLiteral("sv_maxclients"));
        st.requeryTicks = 0;
    }
    st.requeryTicks = qint16(st.requeryTicks + 1);

    if (!queue.isEmpty())
        out.progressMax = queue.size();
    out.progressValue = 1;
    return out;
}

} // namespace keldrin
