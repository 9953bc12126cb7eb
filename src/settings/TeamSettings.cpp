// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamSettings.h"

#include "PrivateProfile.h"

#include <QtGlobal>

namespace keldrin {

// A missing section or key gives the empty default passed here, so a file without the section
// loads as two empty strings, not as an error.
TeamSettings TeamSettings::load(const QString& path)
{
    const QString section = QLatin1String(kSection);
    TeamSettings settings;
    settings.database = PrivateProfile::getString(section, QLatin1String(kDatabaseKey), QString(), path).trimmed();
    settings.admin = PrivateProfile::getString(section, QLatin1String(kAdminKey), QString(), path).trimmed();
    return settings;
}

bool TeamSettings::save(const QString& path) const
{
    // Trimmed just as problem() trims before measuring, so the length checked there is the length
    // written. Nothing is checked here: call problem() first.
    return WriteSettings(
        QLatin1String(kSection),
        {{QLatin1String(kDatabaseKey), database.trimmed()}, {QLatin1String(kAdminKey), admin.trimmed()}}, path);
}

QString TeamSettings::problem() const
{
    // A value the file's reader would cut would connect somewhere else at the next start.
    if (database.trimmed().size() > PrivateProfile::kMaxValueLength)
        return QStringLiteral("the connection string is longer than kr3.ini keeps (%1 characters at most)")
            .arg(PrivateProfile::kMaxValueLength);
    // Reached only when the connection string fits, so if both are too long only that one is
    // reported. A value of exactly the maximum length passes.
    if (admin.trimmed().size() > PrivateProfile::kMaxValueLength)
        return QStringLiteral("the name is longer than kr3.ini keeps (%1 characters at most)")
            .arg(PrivateProfile::kMaxValueLength);
    return {};
}

QString TeamSettings::systemUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME"); // Windows
    // An unset variable and an empty one count alike. With all three empty the result is empty
    // too.
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name;
}

} // namespace keldrin
