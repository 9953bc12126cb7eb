// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "records/TeamConnection.h"
#include "records/TeamDatabase.h"

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>

namespace keldrin {

/// One entry of the outbox: a status table ("table") or a ban change ("ban+", "ban-"), as JSON.
struct OutboxEntry
{
    qint64 seq = 0;
    QString kind;
    QByteArray payload;
};

/// The team database's connection, on a thread of its own; TeamDatabase's only way to it. Every
/// function runs on the worker's thread (TeamDatabase queues the calls) and answers with a signal.
class TeamWorker : public QObject
{
    Q_OBJECT
public:
    explicit TeamWorker(const QString& connectionName);
    ~TeamWorker() override;

    void open(const keldrin::TeamConnectionSettings& settings, const QString& password);
    /// Applies the entries (in seq order) in one transaction, skipping those client sent before.
    void send(const QList<keldrin::OutboxEntry>& entries, const QString& client);
    /// Reads the ban list when its version changed since the last read (or always, when forced).
    void checkBans(bool force);
    void search(int request, const QString& plain, const QString& ip, const QString& rangeBeginning, int limit);
    void close();

Q_SIGNALS:
    void opened();
    /// The connection failed or was lost; it is closed. problem in words, without the password.
    void failed(const QString& problem);
    void bansRead(const QList<keldrin::TeamBan>& bans);
    void sendDone(qint64 lastSeq, int entries);
    void searchDone(int request, const QList<keldrin::PlayerRecord>& found, qint64 total, const QString& problem);

private:
    bool setUpSchema(QString* problem);
    void lose(const QString& problem);

    QString m_connectionName;
    qint64 m_banVersion = -1;
    bool m_open = false;
    bool m_checkQueued = false;
};

/// Words for a failed connection attempt or query.
QString teamProblemInWords(const QString& driverText, const QString& databaseText);

} // namespace keldrin
