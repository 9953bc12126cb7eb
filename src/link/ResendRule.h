#pragma once

#include <QString>
#include <QStringView>

namespace keldrin {

class PlayerList;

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

/// The rule for a command line, from its first word (letter case aside, as the server reads it).
Resend resendRule(QStringView command);

/// True for map and restart: the server loads the level before it answers, and reads nothing meanwhile.
bool reloadsLevel(QStringView command);

/// Whether a status table (the reply text, line ends CR LF) shows that command ran, judged against the
/// player list and the map as they were before the command was sent. A slot that is empty, just kicked
/// or taken by another name counts as kicked: kicking again could only hit the wrong player. A map is
/// shown as loaded when the table names it and it was not the map before; a reload of the map already
/// playing cannot be told apart and counts as not run.
bool statusShowsItRan(QStringView command, const QString& statusText, const PlayerList& playersBefore,
                      const QString& mapBefore);

} // namespace keldrin
