// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace keldrin {

/// The number of non-overlapping occurrences of sDelim in sString, counted from the left;
/// -1 when sString is empty, 0 when sDelim is empty.
qint32 fCount(QStringView sString, QStringView sDelim);

/// One client line of a status table, cut into what the player list and the kicks use.
struct PlayerRow
{
    qint16 slot = 0;
    QString ping; // "999" for a client that is connecting or a zombie
    QString name; // inner blanks kept; empty when the line has exactly seven fields
    QString ip;
};

/// The fields of one line, before the slot text is read as a number.
struct StatusLine
{
    /// What the ping column said before it became "999": a client still connecting (CNCT) or the
    /// shadow that a kicked or departed client leaves in its slot for a few seconds (ZMBI).
    enum class State { Playing, Connecting, Zombie };

    QString slotText;
    QString ping;
    QString name;
    QString ip;
    /// The address column whole, port included: a client that joins again comes from another port.
    QString address;
    State state = State::Playing;
};

/// Cuts one table line. The name may contain blanks, so the line is read from both ends: the first
/// three fields from the left, the last four from the right, the name is what stands between.
/// Empty when the line has fewer than four fields, or fewer than four from the fourth on.
std::optional<StatusLine> cutStatusLine(QStringView line);

/// The IP of an address field: the text before the first ':' (the whole field without one); for a
/// bracketed IPv6 field such as "[::1]:57739" the address inside the brackets.
QString addressIp(QStringView address);

/// The slot text as a 16-bit slot number; empty when it is not one.
std::optional<qint16> slotNumber(QStringView slotText);

/// A ping text or a ping limit as a whole number, any fraction dropped; empty when it is not a number.
std::optional<double> wholeNumber(const QString& text);

/// The map name of a status reply: after the first "map: " up to the next CR LF; empty when the
/// text has no "map: ".
std::optional<QString> statusMapName(QStringView text);

} // namespace keldrin
