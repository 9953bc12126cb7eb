// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamSql.h"

#include <QFile>

// Reads named SQL statements from the program's Qt resources; the registering macro must stand
// outside any namespace, hence a helper of its own.
static void initTeamSqlResource()
{
    Q_INIT_RESOURCE(teamdatabase);
}

namespace keldrin {

QString teamSql(const QString& name)
{
    // A static local, so the first call registers the resource before opening anything, once even
    // across threads.
    static const bool initialised = (initTeamSqlResource(), true);
    Q_UNUSED(initialised);
    QFile file(QStringLiteral(":/keldrin/sql/") + name + QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace keldrin
