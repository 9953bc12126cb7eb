// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutoKick.h"

#include "CommandText.h"
#include "PingHistory.h"
#include "StatusTable.h"
#include "link/ResendRule.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"

namespace keldrin {

BanList::BanList(const QStringList& entries)
{
    m_lowered.reserve(entries.size());
    for (const QString& entry : entries) {
        // A lone '*' would ban everyone: it stays an exact entry, which no address equals.
        if (entry.size() > 1 && entry.endsWith(QLatin1Char('*')))
            m_prefixes.append(entry.chopped(1).toLower());
        else
            m_lowered.insert(entry.toLower());
    }
}

bool BanList::contains(const QString& ip) const
{
    const QString lowered = ip.toLower();
    if (m_lowered.contains(lowered))
        return true;
    for (const QString& prefix : m_prefixes) {
        if (lowered.startsWith(prefix))
            return true;
    }
    return false;
}

void FindBan(const QString& ip, const BanList& bans, qint16& banMatchFlag)
{
    if (bans.contains(ip))
        banMatchFlag = -1;
}

bool kickPending(const SendQueue& queue, qint16 slot)
{
    for (int i = 0; i < queue.size(); ++i) {
        if (kickedSlot(queue.at(i)) == slot)
            return true;
    }
    return false;
}

namespace {

// One kick per slot at a time: a table that comes while a kick waits in the queue, or waits for the
// table that shows whether it ran, must not queue another, which would kick whoever has the slot next.
void queueKick(SendQueue& queue, const QString& announcement, qint16 slot)
{
    if (kickPending(queue, slot))
        return;
    queue.AddToQueue(announcement);
    queue.AddToQueue(QStringLiteral("clientkick %1").arg(slot));
}

} // namespace

void KickIfBanned(WindowState& st, SendQueue& queue, const BanList& bans, const QString& IP, const QString& name,
                  qint16 slot, bool zombie)
{
    st.banMatchFlag = 0;
    FindBan(IP, bans, st.banMatchFlag);
    if (!st.banMatchFlag || zombie)
        return;
    queueKick(queue, QStringLiteral("say \"kicking :%1 for Banned IP !\"").arg(StripCommandChars(name)), slot);
}

bool KickIfHighPing(WindowState& st, SendQueue& queue, const PingRule& rule, const QString& ping, const QString& name,
                    qint16 slot, bool zombie)
{
    st.pingKickFlag = 0;
    const std::optional<double> limit = wholeNumber(rule.minPingText);
    const std::optional<double> value = wholeNumber(ping);
    if (!limit || !value)
        return false;
    if (*value > *limit)
        PingHistory::AddPingStrike(st.pingHistory, slot, st.pingKickFlag);
    else
        PingHistory::ClearPingStrikes(st.pingHistory, slot, st.pingKickFlag);
    if (rule.kick && st.pingKickFlag) {
        if (!zombie)
            queueKick(queue,
                      QStringLiteral("say Kicking : %1 for High ping of : %2").arg(StripCommandChars(name), ping),
                      slot);
        PingHistory::ClearPingStrikes(st.pingHistory, slot, st.pingKickFlag);
    }
    return true;
}

} // namespace keldrin
