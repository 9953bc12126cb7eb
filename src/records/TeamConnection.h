// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// A team database's libpq connection string ("host=db.example.org port=5432 dbname=keldrin user=clan"
/// or "postgresql://clan@db.example.org:5432/keldrin?sslmode=require"), taken apart into what Qt's
/// PostgreSQL driver takes. The driver quotes the host, database, user and password it is given
/// itself, and appends the connect options after them with every ';' made a blank: so everything else
/// goes there re-quoted, and a ';' in those other values is refused rather than silently changed.
struct TeamConnectionSettings
{
    QString host; // may be a comma-separated list, or a socket folder
    QString database;
    QString user;
    QString options; // key='value' pairs for QSqlDatabase::setConnectOptions
    QString problem; // why the string cannot be used, in words; empty when it can
};

/// A password in the string is refused (it would end up in the settings file): it goes separately.
/// Unless the string says otherwise, a connection attempt gives up after 10 seconds and a dead server
/// is noticed by TCP keepalives within about a minute.
TeamConnectionSettings parseTeamConnection(const QString& connection);

} // namespace keldrin
