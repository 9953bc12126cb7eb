// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/ReplyIntake.h"

#include <QObject>
#include <QStringList>

namespace keldrin {

class Form1;

/// The window's side of the reply handling: it answers the core's questions from the controls and
/// the platform, for every server session, and remembers what of the shown one the window mirrors.
class Form1Replies : public QObject, public ReplyHost
{
    Q_OBJECT
public:
    explicit Form1Replies(Form1& window);

    QString foregroundWindowTitle() override;
    bool stopWhenInGame() override;
    bool highPingKick() override;
    QString minPingText() override;
    QStringList bans() override;
    void showUserInfo(const QString& dump) override;

    /// The map list as the window last showed it.
    quint64 mapListRevision = 0;
    QStringList mapListShown;
    /// True while the program itself writes into the console, whose other edits are the user's.
    bool writingConsole = false;

private:
    Form1& m_window;
};

} // namespace keldrin
