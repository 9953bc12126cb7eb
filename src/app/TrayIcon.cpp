// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrayIcon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace keldrin {

namespace {
// Keeps one system tray icon with its menu and passes the user's choices on as signals, leaving
// the window itself to whoever listens. The icon is visible for one of two reasons: add() was
// called, or notify() needed it to show a message. m_addedForNotice tells these apart, and the
// timer takes the icon away only in the second case. This length serves both the message and that
// timer.
constexpr int kNoticeMs = 10000;

// Returns a reference to the one static value, so setAvailableForTest can write through it. While
// it is empty, available() asks the desktop.
std::optional<bool>& forcedAvailability()
{
    static std::optional<bool> forced;
    return forced;
}
} // namespace

TrayIcon::TrayIcon(QWidget* window)
    : QObject(window)
{
    setObjectName(QStringLiteral("trayIcon"));
    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(QStringLiteral("Keldrin"));

    // The menu is a child of the window so that it lives and dies with it; as a pop-up it is a
    // window of its own and shows even while the main window is hidden.
    TrayMenu = new QMenu(QStringLiteral("TrayMenu"), window);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    TrayShow = TrayMenu->addAction(QStringLiteral("Show"));
    TrayShow->setObjectName(QStringLiteral("TrayShow"));
    TrayRecords = TrayMenu->addAction(QStringLiteral("Player records"));
    TrayRecords->setObjectName(QStringLiteral("TrayRecords"));
    TrayTeam = TrayMenu->addAction(QStringLiteral("Team database"));
    TrayTeam->setObjectName(QStringLiteral("TrayTeam"));
    TrayQuit = TrayMenu->addAction(QStringLiteral("Quit"));
    TrayQuit->setObjectName(QStringLiteral("TrayQuit"));
    // The tray icon does not take ownership of the menu; the window keeps it.
    m_icon->setContextMenu(TrayMenu);
    m_noticeOver = new QTimer(this);
    m_noticeOver->setSingleShot(true);
    m_noticeOver->setInterval(kNoticeMs);
    connect(m_noticeOver, &QTimer::timeout, this, [this] {
        // If add() ran after the notice, the flag is already false and the icon stays.
        if (m_addedForNotice)
            remove();
    });

    connect(TrayShow, &QAction::triggered, this, &TrayIcon::restoreRequested);
    connect(TrayRecords, &QAction::triggered, this, &TrayIcon::recordsRequested);
    connect(TrayTeam, &QAction::triggered, this, &TrayIcon::teamRequested);
    connect(TrayQuit, &QAction::triggered, this, &TrayIcon::quitRequested);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT restoreRequested();
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available()
{
    if (forcedAvailability())
        return *forcedAvailability();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setAvailableForTest(std::optional<bool> available)
{
    forcedAvailability() = available;
}

void TrayIcon::add(const QIcon& icon)
{
    // Turns an icon that came for a notice into a lasting one; a timer still running then does
    // nothing.
    m_addedForNotice = false;
    m_icon->setIcon(icon);
    m_icon->show();
}

void TrayIcon::remove()
{
    m_addedForNotice = false;
    m_icon->hide();
}

void TrayIcon::notify(const QString& title, const QString& text, const QIcon& icon)
{
    if (!available())
        return;
    // A hidden icon shows no message.
    if (!m_icon->isVisible()) {
        add(icon);
        // Must follow add(), which clears the flag.
        m_addedForNotice = true;
    }
    // Starting again restarts the wait: a second notice after 6 seconds keeps the icon until
    // second 16.
    if (m_addedForNotice)
        m_noticeOver->start();
    m_icon->showMessage(title, text, icon, kNoticeMs);
    Q_EMIT notified(title, text);
}

bool TrayIcon::isAdded() const
{
    // Also true while the icon is there for a notice alone.
    return m_icon->isVisible();
}

} // namespace keldrin
