// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace keldrin {

/// A name as a search matches it: colour codes (^ and the character after it) and control characters
/// removed, letter case folded.
QString plainPlayerName(const QString& name);

/// One player seen on one server from one address, however many tables showed him.
struct PlayerRecord
{
    qint64 id = 0;
    QString name; // as the server sent it, colour codes kept
    QString ip; // without the port
    QString server; // the saved server's name, else host:port
    QDateTime firstSeen;
    QDateTime lastSeen;
    qint64 tables = 0; // how many whole status tables showed him
};

/// One player of a whole status table, as recorded.
struct SeenPlayer
{
    QString name;
    QString ip; // without the port; rows without one are not recorded
};

/// The players of a whole status table that are recorded: each name and address once, without
/// zombies, rows without an address (a bot) and the rows of a slot the table lists twice (a name
/// holding a line feed forges the second). Addresses in lower case, as the ban list compares them.
/// At most the first 256 such players, names cut to 256 characters: more comes from no real server.
QList<SeenPlayer> recordedPlayers(QStringView wholeTable);

/// Every player seen on every server, kept in an SQLite database (PlayerRecords.db in the settings
/// folder) through Qt SQL. One transaction per table; every value is bound. When the file cannot be
/// used (not a database, written by a newer version, locked by another copy, read-only folder, full
/// disk) recording is off for the run and problem() says why in words, once; nothing else is affected.
class PlayerRecords : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kFileName = "PlayerRecords.db";

    explicit PlayerRecords(QObject* parent = nullptr);
    ~PlayerRecords() override;

    /// Opens (creating it when missing) the database at path. False when records are off; a file that
    /// is not a database, or one a newer version wrote, is left untouched (a newer one opens read-only:
    /// searchable, not written).
    bool open(const QString& path);
    /// Opens the database at path the first time anything asks for it (a table to record, a search,
    /// whether it is open): a program that never shows a table to record never loads the database.
    void openWhenNeeded(const QString& path);
    void close();
    bool isOpen() const;
    bool isWritable() const;
    /// Why records are off or read-only, in words for the user; empty when all is well.
    QString problem() const;

    /// Records one whole status table of server, seen at `at`. Tables recorded before the first open()
    /// are held (a few minutes' worth) and written once it has opened the file, so that the file can
    /// be opened after the window's first paint without losing what the servers showed before.
    void recordTable(const QString& server, const QList<SeenPlayer>& players, const QDateTime& at);

    /// Records whose plain name contains the plain form of text, or whose address is text, or lies in
    /// the range text (an address with * parts, as the ban list writes it). Newest (last seen) first,
    /// at most limit; total (when given) is set to how many match in all. % and _ are letters.
    QList<PlayerRecord> search(const QString& text, int limit = 200, qint64* total = nullptr) const;
    /// Other names (as sent) seen from ip, newest first, without `except`.
    QStringList namesFromAddress(const QString& ip, const QString& except = {}) const;
    /// Other addresses the plain form of name came from, newest first, without `except`.
    QStringList addressesOfName(const QString& name, const QString& except = {}) const;

    /// The administrator's note about an address; empty when none.
    QString note(const QString& ip) const;
    bool setNote(const QString& ip, const QString& note);

    /// "Tell me when this player joins", by address.
    bool isWatched(const QString& ip) const;
    bool setWatched(const QString& ip, bool watched);

Q_SIGNALS:
    /// A watched address appeared in a table of server, after a minute or more of that server's tables
    /// without it (or for the first time this run): once a visit, however often he drops out and back.
    void watchedPlayerJoined(const QString& server, const QString& name, const QString& ip);
    /// Recording was found off or read-only (problem() says why); emitted once.
    void problemFound(const QString& problem);

private:
    void openIfWanted() const;

    class Private;
    Private* d;
};

} // namespace keldrin
