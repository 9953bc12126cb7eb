// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace keldrin::test {

/// A throw-away PostgreSQL server from the system's own packages (Debian's postgresql), for tests and
/// benchmarks: initdb and pg_ctl in a temporary folder, listening on 127.0.0.1 on a free port with its
/// unix socket in that folder. Run as an unprivileged user (nobody) when the caller is root, since the
/// server refuses to run as root. Local (socket) connections are trusted; connections over 127.0.0.1
/// need a password (scram-sha-256), so a wrong password is refused as it would be on a real server.
/// The server is stopped when the object goes, whatever the test's outcome.
class PostgresServer
{
public:
    struct Options
    {
        /// Off for tests: fsync and synchronous commit are not worth their time on a throw-away folder.
        /// The benchmark turns it on to measure what a real server does.
        bool durable = false;
    };

    PostgresServer();
    explicit PostgresServer(Options options);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// The folder with initdb and pg_ctl (KELDRIN_PG_BINDIR, else the newest /usr/lib/postgresql/<version>/bin);
    /// empty when none is installed.
    static QString binDir();

    /// Creates the cluster (the first time) and starts the server. False with error() saying why:
    /// no server installed, no Qt PostgreSQL driver, or what initdb or pg_ctl said.
    bool start();
    /// Stops the server (fast shutdown: sessions are ended); it can be started again on the same port.
    bool stop();
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }
    QString socketDir() const;
    /// The server's log so far, for a failing test's output.
    QString log() const;

    /// A role that logs in with password over 127.0.0.1, and a database it owns (nothing else: no
    /// superuser, no role or database creation).
    bool createRoleAndDatabase(const QString& role, const QString& password, const QString& database);
    /// "host=127.0.0.1 port=<port> dbname=<database> user=<role>", the string an administrator is given.
    QString connectionString(const QString& role, const QString& database) const;

    /// Runs one statement as the superuser over the socket, values bound; false with error() on failure.
    bool execAsSuperuser(const QString& database, const QString& sql, const QVariantList& values = {});
    /// The first column of the first row of a query run as the superuser; invalid on failure or no row.
    QVariant valueAsSuperuser(const QString& database, const QString& sql, const QVariantList& values = {});

private:
    bool superuserQuery(const QString& database, const QString& sql, const QVariantList& values, QVariant* first);
    bool run(const QString& program, const QStringList& arguments, int timeoutMs);
    bool initCluster();
    QString dataDir() const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_binDir;
    QString m_runAs; // empty: as ourselves
    quint16 m_port = 0;
    bool m_initialised = false;
    bool m_running = false;
    QString m_error;
    QString m_connectionName;
};

} // namespace keldrin::test
