// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RateLimiter.h"

namespace keldrin::sim {

bool RateLimiter::allow(const QString& key, qint64 nowMs)
{
    Bucket& b = m_buckets[key];
    if (b.seen) {
        const qint64 interval = nowMs - b.lastMs;
        const qint64 expired = interval / m_periodMs;
        if (interval < 0 || expired > m_burst) {
            b.used = 0;
            b.lastMs = nowMs;
        } else {
            b.used = int(qMax<qint64>(0, b.used - expired));
            // Keep the unfinished part of a period so that a steady one a second is always answered.
            b.lastMs = nowMs - interval % m_periodMs;
        }
    } else {
        b.seen = true;
        b.lastMs = nowMs;
    }
    if (b.used < m_burst) {
        ++b.used;
        return true;
    }
    return false;
}

} // namespace keldrin::sim
