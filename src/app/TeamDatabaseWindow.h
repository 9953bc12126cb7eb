// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace keldrin {

class Form1;
class TeamConnectionTest;

/// The Team database window: the connection string, the administrator's name and the password of a
/// team's shared database, "Test" (a try on a thread of its own: the window never waits for the
/// network) and "Save" (kr3.ini's [Team] section, the password to the credential store); the state of
/// the connection in words; and the team's ban list with who added each ban, the ones this copy does
/// not enforce shown apart with why. Not modal.
class TeamDatabaseWindow : public QWidget
{
    Q_OBJECT
public:
    TeamDatabaseWindow(Form1& window, QWidget* parent);
    ~TeamDatabaseWindow() override;

    /// The saved password came from the store: shown (masked) unless the user has typed one.
    void passwordKnown(const QString& password);

private:
    void test();
    void save();
    void showState();
    void showBans();
    void removeBan();
    void say(const QString& text, bool problem);
    void connectTeam();

    Form1& m_window;
    QLineEdit* m_connection = nullptr;
    QLineEdit* m_admin = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_state = nullptr;
    QTreeWidget* m_bans = nullptr;
    QPushButton* m_remove = nullptr;
    int m_tests = 0; // the number of the newest try: older answers are not shown
    QPointer<class TeamDatabase> m_connected; // whose signals the window follows
};

} // namespace keldrin
