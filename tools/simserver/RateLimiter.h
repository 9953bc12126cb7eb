// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>

namespace keldrin::sim {

/// A leaky bucket per key: a burst of `burst` requests, then one every `periodMs`.
/// Time is an input so that tests need no real seconds.
class RateLimiter
{
public:
    explicit RateLimiter(int burst = 10, qint64 periodMs = 1000)
        : m_burst(burst)
        , m_periodMs(periodMs)
    {
    }
    /// True when a request from key at nowMs is to be answered; counts it.
    bool allow(const QString& key, qint64 nowMs);

private:
    struct Bucket
    {
        int used = 0;
        qint64 lastMs = 0;
        bool seen = false;
    };
    int m_burst;
    qint64 m_periodMs;
    QHash<QString, Bucket> m_buckets;
};

} // namespace keldrin::sim
