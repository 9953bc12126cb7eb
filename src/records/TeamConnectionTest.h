// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

namespace keldrin {

/// One try of a team database's connection string and password, as the Team database window's "Test"
/// makes it: on a thread of its own, so that a server that does not answer never holds the window.
/// It connects exactly as a copy does (the tables are set up if the database has none yet), then
/// disconnects, and says what happened in words. The password is kept only until the try is made.
///
/// Made with new and left to itself: it deletes itself once it has answered, also when whoever asked
/// has gone meanwhile (a try can take the connection's whole time-out).
class TeamConnectionTest : public QObject
{
    Q_OBJECT
public:
    static TeamConnectionTest* start(const QString& connection, const QString& password);

Q_SIGNALS:
    /// ok: the team database answered and its tables are ready; words say so, or why not.
    void finished(bool ok, const QString& words);

private:
    TeamConnectionTest() = default;
    void run(const QString& connection, const QString& password);
    void answer(bool ok, const QString& words);
};

} // namespace keldrin
