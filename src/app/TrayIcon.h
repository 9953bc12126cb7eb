// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <optional>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace keldrin {

/// The main window's icon in the notification area, with the tip "Keldrin" and the pop-up menu
/// TrayMenu holding "Show" (TrayShow), "Player records" (TrayRecords), "Team database" (TrayTeam) and
/// "Quit" (TrayQuit). A left double-click or "Show" asks for the window back through
/// restoreRequested(), "Quit" for the program's end through quitRequested(); a single left click
/// does nothing.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QWidget* window);
    ~TrayIcon() override;

    /// Whether the desktop has a notification area that can hold the icon. Without one a shown
    /// icon would be nowhere, so a hidden window could never be brought back.
    static bool available();
    /// Tests force the answer of available() (std::nullopt asks the desktop again).
    static void setAvailableForTest(std::optional<bool> available);

    void add(const QIcon& icon);
    void remove();
    bool isAdded() const;
    /// Shows text as a notification beside the icon. While the window is not in the notification
    /// area the icon comes for the notification alone and goes again after it.
    void notify(const QString& title, const QString& text, const QIcon& icon);

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* TrayMenu = nullptr;
    QAction* TrayShow = nullptr;
    QAction* TrayRecords = nullptr;
    QAction* TrayTeam = nullptr;
    QAction* TrayQuit = nullptr;

Q_SIGNALS:
    void restoreRequested();
    void recordsRequested();
    void teamRequested();
    void quitRequested();
    /// A notification was shown (tests follow it: the desktop's notification is out of their reach).
    void notified(const QString& title, const QString& text);

private:
    QSystemTrayIcon* m_icon = nullptr;
    QTimer* m_noticeOver = nullptr;
    bool m_addedForNotice = false;
};

} // namespace keldrin
