// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// A team database as kr3.ini names it, in a section of its own ([Team]): the libpq connection string
/// (Database=) and the administrator's name written beside his bans (Admin=). The password is never
/// in the file: it is kept in the credential store under kTeamPasswordKey. An empty Database, or no
/// section at all, means no team database.
struct TeamSettings
{
    static constexpr const char* kSection = "Team";
    static constexpr const char* kDatabaseKey = "Database";
    static constexpr const char* kAdminKey = "Admin";
    static constexpr const char* kTeamPasswordKey = "TeamDatabase";

    QString database;
    QString admin;

    /// Reads the section from the settings file at path; nothing is written, so a file without the
    /// section stays without it.
    static TeamSettings load(const QString& path);
    /// Writes both keys in one replacement of the file. False when it could not be written.
    bool save(const QString& path) const;
    /// Why these values cannot be kept in the file (a connection string longer than a value of the
    /// file can be, or one with a password in it); empty when they can.
    QString problem() const;
    /// The administrator's name when none is saved: the name the system knows the user by.
    static QString systemUserName();
};

} // namespace keldrin
