// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <QVersionNumber>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace keldrin::test {

namespace {

// Runs a private PostgreSQL cluster by driving initdb, pg_ctl and createdb as child processes, and
// talks to it as superuser through one named Qt SQL connection. The first start() builds the
// cluster through initCluster(), and later ones reuse its folder and, if they can, its port.
// Programs go through run() and SQL through superuserQuery(); both leave the reason for a failure
// in m_error. The SQL and role methods need a started server, since they use m_dir and m_port.
const char* const kUnprivilegedUser = "nobody";

quint16 freeLoopbackPort()
{
    // Port 0 lets the system pick a free port. The probe closes on return, which frees the port
    // for the server to bind. A result of 0 means that not even the probe could listen.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

PostgresServer::PostgresServer()
    : PostgresServer(Options {})
{
}

// Qt keeps connection names in one table for the whole process, so the UUID lets several servers
// live side by side without replacing each other's connection.
PostgresServer::PostgresServer(Options options)
    : m_options(options)
    , m_connectionName(QStringLiteral("keldrin-test-pg-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

PostgresServer::~PostgresServer()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        // The handle is a temporary that is gone by the end of this statement: removeDatabase()
        // wants no handle to the connection left. The false keeps Qt from opening the connection
        // just to close it.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    // This has to happen in the destructor's body: m_dir is destroyed after it and deletes the
    // folder the server is working in.
    if (m_running)
        stop();
}

QString PostgresServer::binDir()
{
    const QString given = qEnvironmentVariable("KELDRIN_PG_BINDIR");
    // A folder given by the environment is final: without pg_ctl in it the result is empty, and
    // the installed versions are not tried.
    if (!given.isEmpty())
        return QFile::exists(given + QStringLiteral("/pg_ctl")) ? given : QString();
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString& version : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = versions.filePath(version) + QStringLiteral("/bin");
        const QVersionNumber number = QVersionNumber::fromString(version);
        // Versions are compared as numbers, not as text: of 15, 16 and 9.6, the name order puts
        // 9.6 last, yet 16 is kept. A folder lacking either tool is passed over.
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))
            && (best.isEmpty() || number > bestVersion)) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

// Valid only once initCluster() has made m_dir. The cluster has its own subfolder because
// server.log and the socket lie beside it.
QString PostgresServer::dataDir() const
{
    return m_dir->filePath(QStringLiteral("data"));
}

QString PostgresServer::socketDir() const
{
    return m_dir ? m_dir->path() : QString();
}

QString PostgresServer::log() const
{
    if (!m_dir)
        return {};
    QFile file(m_dir->filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Blocks until the program ends. Success leaves m_error as it was, so a caller that recovers from
// an earlier failure clears it itself.
bool PostgresServer::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's own messages in English and its files in UTF-8, whatever the machine's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("PGDATA"));
    process.setProcessEnvironment(environment);
    // Under runuser the program may have no access to the caller's working directory, but the
    // temporary folder has been handed to that user.
    process.setWorkingDirectory(m_dir->path());
    const QString path = m_binDir + QLatin1Char('/') + program;
    if (m_runAs.isEmpty())
        process.start(path, arguments);
    else
        process.start(QStringLiteral("runuser"),
                      QStringList {QStringLiteral("-u"), m_runAs, QStringLiteral("--"), path} + arguments);
    // With runuser this only shows that runuser itself started. A tool it cannot run shows up
    // below as a non-zero exit code.
    if (!process.waitForStarted(10000)) {
        m_error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        m_error = program + QStringLiteral(" did not finish in time");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool PostgresServer::initCluster()
{
    m_binDir = binDir();
    if (m_binDir.isEmpty()) {
        m_error
            = QStringLiteral("no PostgreSQL server installed (Debian's postgresql package; /usr/lib/postgresql/*/bin)");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_error = QStringLiteral("Qt's PostgreSQL driver is missing (Debian's libqt6sql6-psql)");
        return false;
    }
    // After a failed attempt m_initialised is still false, so the next start() comes here again,
    // and the assignment deletes the previous folder.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/keldrin-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir->errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
        // The server will not run as root: the folder goes to an unprivileged user, who runs both tools.
        const passwd* user = getpwnam(kUnprivilegedUser);
        if (!user) {
            m_error = QStringLiteral("running as root and there is no user nobody to run the server as");
            return false;
        }
        // QTemporaryDir makes a folder only its owner can enter, so without the change of owner
        // initdb could not create the data folder in it.
        if (chown(QFile::encodeName(m_dir->path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("cannot give the temporary folder to nobody");
            return false;
        }
        m_runAs = QString::fromLatin1(kUnprivilegedUser);
    }
#else
    m_error = QStringLiteral("the test server is started only on Linux");
    return false;
#endif
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
              QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
             120000))
        return false;
    m_initialised = true;
    return true;
}

bool PostgresServer::start()
{
    if (m_running)
        return true;
    if (!m_initialised && !initCluster())
        return false;
    QStringList settings {QStringLiteral("-c listen_addresses=127.0.0.1"),
                          QStringLiteral("-c unix_socket_directories='%1'").arg(m_dir->path()),
                          QStringLiteral("-c max_connections=200")};
    if (!m_options.durable) {
        settings << QStringLiteral("-c fsync=off") << QStringLiteral("-c synchronous_commit=off")
                 << QStringLiteral("-c full_page_writes=off");
    }
    // A port found free can be taken by someone else before the server binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt keeps the port of an earlier start, so connection strings handed out
        // before a stop() stay valid. With m_port at 41234, attempt 0 tries 41234 again, and only
        // attempt 1 asks for another.
        if (m_port == 0 || attempt > 0)
            m_port = freeLoopbackPort();
        const QString options = settings.join(QLatin1Char(' ')) + QStringLiteral(" -p %1").arg(m_port);
        // pg_ctl gives up waiting after 60 seconds, before run()'s 90, so its own message reaches
        // m_error instead of a bare timeout.
        if (run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
                 QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                 QStringLiteral("start")},
                90000)) {
            m_running = true;
            m_error.clear();
            return true;
        }
    }
    m_error += QStringLiteral("\n") + log();
    return false;
}

bool PostgresServer::stop()
{
    if (!m_running)
        return true;
    // Closing our session here also makes the next superuserQuery() reconnect, with whatever port
    // the server has by then.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
    const bool stopped = run(QStringLiteral("pg_ctl"),
                             {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
                              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")},
                             90000);
    // Immediate mode ends the server without a clean shutdown. The result still tells how the fast
    // shutdown went, so it is false even when this second try succeeds.
    if (!stopped) {
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("stop")},
            30000);
    }
    m_running = false;
    return stopped;
}

bool PostgresServer::execAsSuperuser(const QString& database, const QString& sql, const QVariantList& values)
{
    return superuserQuery(database, sql, values, nullptr);
}

QVariant PostgresServer::valueAsSuperuser(const QString& database, const QString& sql, const QVariantList& values)
{
    QVariant first;
    return superuserQuery(database, sql, values, &first) ? first : QVariant();
}

bool PostgresServer::superuserQuery(const QString& database, const QString& sql, const QVariantList& values,
                                    QVariant* first)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    // A PostgreSQL session belongs to one database, so asking for another means reconnecting,
    // which loses session settings. Calls that name the same database share a session.
    if (db.databaseName() != database || !db.isOpen()) {
        db.close();
        // libpq takes a host that begins with a slash as a socket folder. The superuser was given
        // no password, so it could not log in over 127.0.0.1. The port is still needed, as it is
        // part of the socket's file name.
        db.setHostName(m_dir->path());
        db.setPort(m_port);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        if (!db.open()) {
            m_error = db.lastError().text();
            return false;
        }
    }
    QSqlQuery query(db);
    // A statement without values is sent as it is: DO and the like cannot be prepared.
    if (values.isEmpty()) {
        if (!query.exec(sql)) {
            m_error = query.lastError().text();
            return false;
        }
        if (first && query.next())
            *first = query.value(0);
        return true;
    }
    if (!query.prepare(sql)) {
        m_error = query.lastError().text();
        return false;
    }
    // Values fill the placeholders by position, in the order of the list.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    if (first && query.next())
        *first = query.value(0);
    return true;
}

// Quoting example: the password it's becomes 'it''s' through %L, and a role named my role becomes
// "my role" through %I.
bool PostgresServer::createRoleAndDatabase(const QString& role, const QString& password, const QString& database)
{
    // CREATE ROLE and CREATE DATABASE take no parameters: the values go in bound, and the server quotes
    // them itself (format's %I and %L) in a block it runs.
    const QString createRole = QStringLiteral(
        "DO $$BEGIN EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', current_setting('keldrin.role'),"
        " current_setting('keldrin.password')); END$$");
    // The false makes each setting last for the session, not just its own transaction, which ends
    // with the statement. The block finds them because these calls all name the database postgres
    // and so share one connection. The first failure ends the chain, so createdb runs only once
    // the role exists.
    return execAsSuperuser(QStringLiteral("postgres"), QStringLiteral("SELECT set_config('keldrin.role', ?, false)"),
                           {role})
        && execAsSuperuser(QStringLiteral("postgres"),
                           QStringLiteral("SELECT set_config('keldrin.password', ?, false)"), {password})
        && execAsSuperuser(QStringLiteral("postgres"), createRole)
        && execAsSuperuser(QStringLiteral("postgres"),
                           QStringLiteral("SELECT set_config('keldrin.password', '', false)"))
        // CREATE DATABASE cannot run inside a block; createdb quotes the names itself.
        && run(QStringLiteral("createdb"),
               {QStringLiteral("-h"), m_dir->path(), QStringLiteral("-p"), QString::number(m_port),
                QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-O"), role, QStringLiteral("--"),
                database},
               60000);
}

QString PostgresServer::connectionString(const QString& role, const QString& database) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(m_port).arg(database, role);
}

} // namespace keldrin::test
