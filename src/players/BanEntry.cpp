// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BanEntry.h"

#include <QHostAddress>
#include <QStringList>

namespace keldrin {

namespace {

// Checks a typed ban entry before it is used, and returns it trimmed, with a problem text when it
// is refused. Emptiness and the place of '*' are settled first, then the rest is read as a whole
// address or as the beginning of one. A range is matched as plain text by BanList, so "84.1*"
// covers 84.1.x.x but also 84.10.x.x and 84.199.x.x.
bool isDecimalGroup(const QString& group)
{
    if (group.isEmpty() || group.size() > 3)
        return false;
    for (QChar c : group) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return group.toInt() <= 255;
}

/// Four decimal groups of 0 to 255; or, for the beginning of a range, up to four with the last
/// possibly empty or unfinished ("10.0.0.", "84.1").
bool isIpv4(const QString& text, bool beginning)
{
    const QStringList groups = text.split(QLatin1Char('.'));
    if (groups.size() > 4 || (!beginning && groups.size() != 4))
        return false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const bool last = i == groups.size() - 1;
        // A trailing dot leaves an empty last group: "10.0." splits into 10, 0 and nothing. With i
        // > 0 a lone empty group is still refused.
        if (beginning && last && groups.at(i).isEmpty() && i > 0)
            continue;
        if (!isDecimalGroup(groups.at(i)))
            return false;
    }
    return true;
}

bool isIpv6Beginning(const QString& text)
{
    // Empty groups pass the loop below, as "::" needs them, so a third colon in a row must be
    // caught here.
    if (text.contains(QLatin1String(":::")))
        return false;
    for (const QString& group : text.split(QLatin1Char(':'))) {
        if (group.size() > 4)
            return false;
        for (QChar c : group) {
            if (!QStringView(u"0123456789abcdefABCDEF").contains(c))
                return false;
        }
    }
    return true;
}

} // namespace

BanEntryCheck checkBanEntry(const QString& typed)
{
    BanEntryCheck check;
    check.entry = typed.trimmed();
    const QString& entry = check.entry;
    if (entry.isEmpty()) {
        check.problem = QStringLiteral("empty");
    } else if (entry == QLatin1String("*")) {
        check.problem = QStringLiteral("bans everyone");
    } else if (entry.indexOf(QLatin1Char('*')) >= 0 && entry.indexOf(QLatin1Char('*')) != entry.size() - 1) {
        // The first '*' must be the last character, which refuses "10.**" too: index 3, last index
        // 4.
        check.problem = QStringLiteral("* only at the end");
    } else if (entry.endsWith(QLatin1Char('*'))) {
        const QString beginning = entry.chopped(1);
        const bool ok = beginning.contains(QLatin1Char(':')) ? isIpv6Beginning(beginning) : isIpv4(beginning, true);
        if (!ok)
            check.problem = QStringLiteral("not an address");
    } else if (!isIpv4(entry, false)) {
        QHostAddress address;
        if (!entry.contains(QLatin1Char(':')) || !address.setAddress(entry)
            || address.protocol() != QAbstractSocket::IPv6Protocol)
            check.problem = QStringLiteral("not an address");
    }
    return check;
}

} // namespace keldrin
