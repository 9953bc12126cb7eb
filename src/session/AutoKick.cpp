// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutoKick.h"

#include "players/CommandText.h"
#include "players/PingHistory.h"
#include "players/StatusTable.h"

#include "link/ResendRule.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"

#include <algorithm>
#include <vector>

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

namespace {

const QString kBanAnnouncement = QStringLiteral("say \"kicking :");
const QString kPingAnnouncement = QStringLiteral("say Kicking : ");
const QString kMenuAnnouncement = QStringLiteral("say \"Kicking : ");

// One kick per slot at a time: a table that comes while a kick waits in the queue, or waits for the
// table that shows whether it ran, must not queue another, which would kick whoever has the slot next.
// The announcement is written only then: a banned player stays in every table until the kick runs.
template<typename Announcement>
void queueKick(SendQueue& queue, qint16 slot, Announcement announcement)
{
    if (queue.kickQueued(slot))
        return;
    queue.AddToQueue(announcement());
    queue.AddToQueue(QLatin1String("clientkick ") + QString::number(slot));
}

// The server ends a line at "//" outside double quotes. The high-ping announcement carries the name
// unquoted, so no two slashes may meet there, not even where a stripped character stood between them.
QString unquotedName(const QString& name)
{
    const QString stripped = StripCommandChars(name);
    QString out;
    out.reserve(stripped.size());
    for (const QChar c : stripped) {
        if (c != u'/' || !out.endsWith(u'/'))
            out.append(c);
    }
    return out;
}

} // namespace

QString menuKickAnnouncement(const QString& name)
{
    return kMenuAnnouncement + StripCommandChars(name) + u'"';
}

bool announcesKick(QStringView entry)
{
    return announcesBanKick(entry) || entry.startsWith(kPingAnnouncement) || entry.startsWith(kMenuAnnouncement);
}

void dropAnnouncedKicks(SendQueue& queue)
{
    if (!queue.holdsKicks())
        return;
    const int first = queue.headSent() ? 1 : 0;
    std::vector<int> doomed;
    if (first == 0 && queue.kickedSlotAt(0) && announcesKick(queue.answeredBeforeHead()))
        doomed.push_back(0);
    for (int i = std::max(first, 1); i < queue.size(); ++i) {
        if (!queue.kickedSlotAt(i) || !announcesKick(queue.at(i - 1)))
            continue;
        if (i - 1 >= first) // a sent announcement cannot be taken back
            doomed.push_back(i - 1);
        doomed.push_back(i);
    }
    queue.removeLines(doomed);
}

bool announcesBanKick(QStringView entry)
{
    return entry.startsWith(kBanAnnouncement);
}

void KickIfBanned(WindowState& st, SendQueue& queue, const BanList& bans, const QString& IP, const QString& name,
                  qint16 slot, bool zombie)
{
    st.banMatchFlag = 0;
    FindBan(IP, bans, st.banMatchFlag);
    if (!st.banMatchFlag || zombie)
        return;
    queueKick(queue, slot,
              [&name] { return kBanAnnouncement + StripCommandChars(name) + QStringLiteral(" for Banned IP !\""); });
}

PingRule::PingRule(const QString& minPingText, bool kick)
    : limit(wholeNumber(minPingText))
    , kick(kick)
{
}

bool KickIfHighPing(WindowState& st, SendQueue& queue, const PingRule& rule, const QString& ping, const QString& name,
                    qint16 slot, bool zombie)
{
    st.pingKickFlag = 0;
    const std::optional<double> value = wholeNumber(ping);
    if (!rule.limit || !value)
        return false;
    if (*value > *rule.limit)
        PingHistory::AddPingStrike(st.pingHistory, slot, st.pingKickFlag);
    else
        PingHistory::ClearPingStrikes(st.pingHistory, slot, st.pingKickFlag);
    if (rule.kick && st.pingKickFlag) {
        // The ping goes in as the server sent the field, stripped as the name is: a field with carriage
        // returns after its digits still reads as a number.
        if (!zombie)
            queueKick(queue, slot, [&name, &ping] {
                return kPingAnnouncement + unquotedName(name) + QStringLiteral(" for High ping of : ")
                    + StripCommandChars(ping);
            });
        PingHistory::ClearPingStrikes(st.pingHistory, slot, st.pingKickFlag);
    }
    return true;
}

} // namespace keldrin
