// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// For window tests against simulated servers that tick by hand.

#include "Form1.h"
#include "link/SendQueue.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QStringList>
#include <QTest>

namespace keldrin::test {

/// One second of the window's link (while it sends) and of the watched servers, on the servers' clock
/// ms, then their replies: until every head sent is answered, but for the servers named in silent.
inline void tickWindowAndWatch(Form1& w, qint64& ms, const QStringList& silent = {})
{
    ms += 1000;
    w.serverWatch().tick();
    if (w.session().windowSending())
        w.Timer1_Timer();
    QTest::qWait(5);
    (void)QTest::qWaitFor(
        [&w, &silent] {
            for (const ServerSession* s : w.serverWatch().watchers()) {
                if (!silent.contains(s->name()) && s->isOpen() && s->queue().headSent())
                    return false;
            }
            return !w.queue().headSent();
        },
        2000);
}

} // namespace keldrin::test
