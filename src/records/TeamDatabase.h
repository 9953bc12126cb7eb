// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "records/PlayerRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace keldrin {

/// One ban of the team's list.
struct TeamBan
{
    QString entry; // an address or a range as the ban list writes it ("10.1.2.*")
    QString addedBy; // the administrator's name
    QDateTime addedAt;
    QString reason; // may be empty
};

/// A ban of the team's list that this copy does not enforce, with why.
struct RefusedTeamBan
{
    TeamBan ban;
    QString why; // in words: "matches every address", "not an address", ...
};

/// Why a team ban would not be enforced (it matches every address, is not an address or a range, or
/// its range does not name a whole first group: "1*" or ":*" would kick most of the world); empty
/// when it is fine. Used for bans added here and, above all, for bans read from the team's list, which
/// any member can write to directly.
QString teamBanProblem(const QString& entry);

/// A team's shared PostgreSQL database: one player history and one ban list for several administrators
/// on several machines, through Qt SQL's PostgreSQL driver.
///
/// The connection lives on a worker thread of its own (libpq's connect and every query block), so no
/// call here waits for the network: writes go to a local outbox first (an SQLite file, by default
/// TeamDatabase.db in the settings folder), and are sent from there in order, each exactly once, also
/// across a lost connection or a restart (the team database keeps how far each copy's outbox got). The
/// last ban list read is kept in that file too, so a copy started while the database is down still
/// enforces it. Nothing happens without tick(): it connects, retries (never sooner than 30 s after an
/// attempt), and checks the ban list's version every 10 s in case a notification was missed.
///
/// The first copy that connects creates the schema, and a newer copy upgrades it, in one transaction
/// under an advisory lock, so copies starting together cannot both do it. A schema newer than this copy
/// knows is left alone and the team database stays off, with a word.
///
/// The password is handed in and kept in memory only; it is never logged and never part of a message.
class TeamDatabase : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Off, // no connection string: everything stays local
        Connecting,
        Online,
        Unreachable, // problem() says why; retried from tick()
    };
    Q_ENUM(State)

    static constexpr const char* kLocalFileName = "TeamDatabase.db";
    /// The schema version this copy writes.
    static constexpr int kSchemaVersion = 1;
    /// The least time between two connection attempts.
    static constexpr int kRetrySeconds = 30;
    /// How often, at most, the ban list's version is read when no notification came.
    static constexpr int kBanCheckSeconds = 10;

    explicit TeamDatabase(QObject* parent = nullptr);
    ~TeamDatabase() override;

    /// Opens (creating it) the local file with the outbox and the last ban list. When it cannot be used,
    /// both are kept in memory for the run and localProblem() says why; returns false then.
    bool openLocal(const QString& path);
    QString localProblem() const;

    /// The team database to use from the next tick(): a libpq connection string (see TeamConnection.h),
    /// the administrator's name (written beside his bans) and the password (may be empty, for a server
    /// that asks none). An empty connection string turns the team database off.
    void setConnection(const QString& connection, const QString& admin, const QString& password);

    /// Drives connecting, retrying, sending and the ban check; call it from the one-second tick.
    void tick(const QDateTime& now);

    State state() const;
    /// Why the team database is unreachable or off, in words; empty when online.
    QString problem() const;

    /// Records one whole status table of server, seen at `at` (rows without an address are skipped).
    void recordTable(const QString& server, const QList<SeenPlayer>& players, const QDateTime& at);

    /// Adds a ban to the team list (at once to bans(), to the team when it can be reached). False, with
    /// problem set to why, when the entry would not be enforced (teamBanProblem()).
    bool addBan(const QString& entry, const QString& reason, const QDateTime& at, QString* problem = nullptr);
    /// Removes a ban from the team list, for every copy.
    void removeBan(const QString& entry);

    /// The team bans this copy enforces: the last list read, with what was added or removed here since.
    QList<TeamBan> bans() const;
    /// Bans of the team list that are not enforced, with why.
    QList<RefusedTeamBan> refusedBans() const;
    /// Whether an address (without port) is banned by the team list.
    bool isBanned(const QString& ip) const;

    /// Searches the team's records as PlayerRecords::search does; the answer comes with searchFinished.
    /// Returns the request's number.
    int search(const QString& text, int limit = 200);

    /// Entries (tables and ban changes) waiting in the outbox.
    int pendingCount() const;

Q_SIGNALS:
    void stateChanged(keldrin::TeamDatabase::State state, const QString& problem);
    /// bans() or refusedBans() changed.
    void bansChanged();
    /// problem is empty when the search ran; otherwise found is empty and problem says why.
    void searchFinished(int request, const QList<keldrin::PlayerRecord>& found, qint64 total, const QString& problem);
    /// Outbox entries reached the team database (count of them).
    void sent(int entries);

private:
    class Private;
    std::unique_ptr<Private> d;
};

/// What the state line and the Servers log say when the team database goes from `before` to `now`:
/// "team database cannot be reached: <why>" when it is lost (or lost for another reason), "team database
/// reached again" when it comes back, "team database connected" the first time; empty otherwise.
QString teamStateWords(TeamDatabase::State before, TeamDatabase::State now, const QString& problem);

} // namespace keldrin
