// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace keldrin {

class SendQueue;
struct WindowState;

/// The ban list as looked up by the automatic kicks, letter case aside. An entry that ends in '*'
/// after at least one other character is a range: it bans every address that begins with the text
/// before the '*'. Every other entry bans the address equal to it, whole text, no trimming.
class BanList
{
public:
    BanList() = default;
    explicit BanList(const QStringList& entries);
    bool contains(const QString& ip) const;

private:
    QSet<QString> m_lowered;
    QStringList m_prefixes; // of the ranges, lower case
};

/// Sets banMatchFlag (-1) when ip is on the list; never clears it.
void FindBan(const QString& ip, const BanList& bans, qint16& banMatchFlag);

/// The ban check of one status row: announce and kick when its address is banned, unless a kick of
/// the slot is pending or the row is the zombie that a client leaves for a few seconds when it goes
/// (it is gone already; a kick would reach whoever takes the slot next).
void KickIfBanned(WindowState& st, SendQueue& queue, const BanList& bans, const QString& IP, const QString& name,
                  qint16 slot, bool zombie);

/// The say line that announces a kick chosen from the player menu, queued right before the kick.
QString menuKickAnnouncement(const QString& name);
/// True for the say line that announces a kick, automatic or chosen from the menu, queued right before
/// the kick: it goes with a kick that is dropped unsent, or it would announce the kick of someone who
/// has already left.
bool announcesKick(QStringView entry);
/// Drops every announced kick (automatic or from the player menu) that waits unsent, with its
/// announcement if that waits too: a kick at the head whose announcement was answered goes as well.
/// For Go: such a kick names a slot as a table before the pause showed it, and the slot may have
/// changed hands since, or the boxes may point at another server. The ban and ping checks queue the
/// kicks again from the next table if the players are still there. A typed clientkick stays.
void dropAnnouncedKicks(SendQueue& queue);

/// True for the announcement of a kick for a banned address.
bool announcesBanKick(QStringView entry);

/// What the ping check needs from the window: the limit and whether high pings are kicked. The limit's
/// text is read once for a whole table, not once for each row.
struct PingRule
{
    PingRule(const QString& minPingText, bool kick);
    std::optional<double> limit; // empty when the limit's text is not a number
    bool kick = false;
};

/// The ping check of one status row: one strike above the limit, none at or below it; at the fourth
/// strike in a row, and with kicking on, announce and kick (not when a kick of the slot is pending or
/// the row is a zombie). False when the ping text or the limit is not a number (nothing changes then).
bool KickIfHighPing(WindowState& st, SendQueue& queue, const PingRule& rule, const QString& ping, const QString& name,
                    qint16 slot, bool zombie);

} // namespace keldrin
