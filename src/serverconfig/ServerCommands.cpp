// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerCommands.h"

namespace keldrin {

namespace {
// An empty value still gives a command, the name followed by one blank.
QString limitCommand(const char* name, const QString& value)
{
    return QLatin1String(name) + QLatin1Char(' ') + value;
}
} // namespace

QStringList changeAllCommands(int gametype, const QStringList& tickedMaps, const QString& timeLimit,
                              const QString& roundLimit, const std::optional<QString>& firstMap)
{
    // The quotes hold the blank-separated paths together as one value: ticking dm/mohdm1 and
    // dm/mohdm2 gives sv_maplist "dm/mohdm1 dm/mohdm2". With nothing ticked the value is a pair of
    // empty quotes.
    QStringList commands {
        QStringLiteral("g_gametype ") + QString::number(gametype),
        QStringLiteral("sv_maplist \"") + tickedMaps.join(QLatin1Char(' ')) + QLatin1Char('"'),
    };
    // The rotation and the limits are queued ahead of the map command, so they are sent before the
    // switch to the first map.
    commands += changeTimesCommands(timeLimit, roundLimit);
    // With no row selected there is no first map to name; the rest still applies.
    if (firstMap)
        commands << mapCommand(*firstMap);
    // The same name as above, but without a value: it asks for the rotation, so it has to follow
    // the command that sets it.
    commands << QStringLiteral("sv_maplist");
    return commands;
}

QStringList changeTimesCommands(const QString& timeLimit, const QString& roundLimit)
{
    return {limitCommand("timelimit", timeLimit), limitCommand("roundlimit", roundLimit)};
}

QString mapCommand(const QString& map)
{
    return QStringLiteral("map ") + map;
}

QStringList setCommands(const QString& password, const QString& privatePassword, const QString& privateSlots)
{
    // An empty field sends nothing, so "Set" never clears a value on the server.
    QStringList commands;
    if (!password.isEmpty())
        commands << QStringLiteral("password ") + password;
    if (!privatePassword.isEmpty())
        commands << QStringLiteral("sv_privatepassword ") + privatePassword;
    if (!privateSlots.isEmpty())
        commands << QStringLiteral("sv_privateclients ") + privateSlots;
    // Added even when all three fields are empty, so the result always holds at least this
    // command.
    commands << QStringLiteral("restart");
    return commands;
}

// Unlike setCommands, this sends the password command without testing for an empty text.
QStringList lockCommands(const QString& matchPassword)
{
    return {QStringLiteral("sv_privateclients 0"), QStringLiteral("password ") + matchPassword,
            QStringLiteral("restart")};
}

QString friendlyFireCommand(bool on)
{
    return on ? QStringLiteral("g_teamdamage 1") : QStringLiteral("g_teamdamage 0");
}

QString infiniteAmmoCommand(bool on)
{
    return on ? QStringLiteral("dmflags 16384") : QStringLiteral("dmflags 0");
}

} // namespace keldrin
