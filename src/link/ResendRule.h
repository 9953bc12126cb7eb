// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "players/StatusTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>

namespace keldrin {

/// How a command that got no reply is sent again. A reply lost on its way back looks the same as a
/// request lost on its way out, and the server does not notice a request it already ran, so a command
/// that changes the game is not simply sent again every second.
enum class Resend {
    /// Queries and settings: running one twice does no harm, so it goes again on every tick.
    EveryTick,
    /// say and restart: nothing the server reports shows whether it ran, so it goes again only after
    /// a wait long enough for a slow reply or a busy server.
    AfterWait,
    /// map and clientkick: after the same wait, a status table tells whether it ran; it goes again
    /// only when the table shows it did not.
    AfterStatus,
};

/// The words of a console line as the server reads them: blanks and control characters separate,
/// double quotes group (and are not part of the word), "//" ends the line. At most maxWords; the
/// words are views into line. Every queued line passes through here, so it allocates nothing.
QVarLengthArray<QStringView, 2> consoleWords(QStringView line, int maxWords);

/// The rule for a command line, from its first word (letter case aside, as the server reads it).
Resend resendRule(QStringView command);

/// True for map and restart: the server loads the level before it answers, and reads nothing meanwhile.
bool reloadsLevel(QStringView command);

/// The slot that a command line kicks, read as the server reads it; empty when the line is no
/// clientkick or its argument is no slot number.
std::optional<qint16> kickedSlot(QStringView command);

/// True when a status reply (the reply text, line ends CR LF) holds its whole table: the map line, the
/// titles, the rule and the rows up to the closing empty line. A long table can come in two datagrams,
/// and a slot missing from the first of them says nothing about that slot.
bool isWholeStatusTable(QStringView statusText);

/// Whether a whole status table shows that command ran, judged against the last whole table the
/// server showed before it. Running a kick again is never worth kicking someone else, so a kick counts
/// as run unless the slot still holds the very player it held before: the same name from the same
/// address and port, and no longer connecting. A slot that is empty, just kicked (ZMBI), connecting,
/// or held by a name or an address:port other than before, counts as kicked; so does a slot whose
/// player the table before did not show, since no one can then be told apart from the one meant.
/// A map is shown as loaded when the table names it and the table before did not; a reload of the map
/// already playing cannot be told apart and counts as not run.
bool statusShowsItRan(QStringView command, QStringView statusText, QStringView statusBefore);

/// Who holds each slot in a whole status table (a zombie holds none), read in one pass so that many
/// slots can be looked up without reading the table again for each.
/// The rows of a whole status table up to its closing empty line, in order; rows that cannot be cut
/// are left out.
QList<StatusLine> wholeTableRows(QStringView table);

class TableOccupants
{
public:
    explicit TableOccupants(QStringView table);
    /// False for an empty text: no table was seen yet.
    bool known() const { return m_known; }
    const StatusLine* occupant(qint16 slot) const;

private:
    QHash<qint16, StatusLine> m_rows;
    bool m_known = false;
};

/// Whether a kick of slot that waits to be sent must be dropped because the slot changed hands between
/// two whole status tables: someone left it, came into it, or holds it in place of the one before (another
/// name or address:port; a zombie is no one). False without a table before: nothing tells who was meant.
bool slotChangedHands(qint16 slot, const TableOccupants& now, const TableOccupants& before);

} // namespace keldrin
