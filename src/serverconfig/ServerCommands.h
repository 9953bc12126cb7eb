// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keldrin {

/// The console commands behind the server-configuration buttons, in the order they are queued.
/// Texts are used exactly as they stand: the administrator types them, and the server is the
/// judge of their values.

/// "Change All": game type, rotation of the ticked maps (top row first), both limits, the first
/// map when a row is selected, and the query that refreshes the map list.
QStringList changeAllCommands(int gametype, const QStringList& tickedMaps, const QString& timeLimit,
                              const QString& roundLimit, const std::optional<QString>& firstMap);

/// "ChangeTimes": both limits.
QStringList changeTimesCommands(const QString& timeLimit, const QString& roundLimit);

/// Switches the server to one map at once.
QString mapCommand(const QString& map);

/// "Set": only the fields holding at least one character (blanks count), then "restart".
QStringList setCommands(const QString& password, const QString& privatePassword, const QString& privateSlots);

/// "Lock": no private slots, the match password (even an empty one), then "restart".
QStringList lockCommands(const QString& matchPassword);

QString friendlyFireCommand(bool on);
/// Sets the whole dmflags value, so switching off also clears any other flag.
QString infiniteAmmoCommand(bool on);

} // namespace keldrin
