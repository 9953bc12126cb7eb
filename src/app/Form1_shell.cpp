// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "PlayerRecordsWindow.h"
#include "TrayIcon.h"
#include "frmAbout.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <functional>

// The resources live in the GUI library; a static library's resources are registered only when
// asked for by name, and only from the global namespace.
static void initShellResources()
{
    Q_INIT_RESOURCE(keldrin);
}

namespace keldrin {

namespace {
constexpr int kCompactOuterWidth = 6180;
// The settings and, beside them, the servers panel.
constexpr int kExpandedOuterWidth = 18525;

// One of our PNG resources. Told the format and not to guess it, the reader takes Qt's own PNG
// decoder; otherwise it loads every image-format plugin (JPEG, GIF, ICO ...) just to ask them.
QPixmap pngResource(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// Every size given is decoded and kept for the window's life. Larger sizes come from the installed
// theme icon (the desktop entry), not from the window.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(pngResource(QStringLiteral(":/keldrin/keldrin-%1.png").arg(size)));
    return icon;
}

// A click is a left press and release on the same label, as a button would count it.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent)
        , m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            const bool click = m_pressed && mouse->button() == Qt::LeftButton && widget
                && widget->rect().contains(mouse->position().toPoint());
            m_pressed = false;
            if (click)
                m_onClick();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};
// A closed About window may linger until its deletion runs; only an open one counts.
frmAbout* openAboutWindow(QWidget* owner)
{
    for (frmAbout* about : owner->findChildren<frmAbout*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (about->isVisible())
            return about;
    }
    return nullptr;
}

// Shows a window in front, also when it was minimised: raising alone leaves it minimised, and a
// hidden window shown with its minimised state still set would come back minimised.
void bringBack(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void Form1::setupShell()
{
    initShellResources();
    setWindowIcon(applicationIcon());
    ui->Picture1->setPixmap(pngResource(QStringLiteral(":/keldrin/logo.png")));
    ui->Picture1->installEventFilter(new ClickFilter(ui->Picture1, [this] { Picture1_Click(); }));
    connect(ui->Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    trayIcon = new TrayIcon(this);
    connect(trayIcon, &TrayIcon::restoreRequested, this, [this] { RestoreFromTray(); });
    connect(ui->PlayerRecords, &QPushButton::clicked, this, [this] { PlayerRecords_Click(); });
    connect(trayIcon, &TrayIcon::recordsRequested, this, [this] { PlayerRecords_Click(); });
    connect(trayIcon, &TrayIcon::quitRequested, this, [this] { QuitFromTray(); });
    connect(trayIcon, &TrayIcon::teamRequested, this, [this] { TeamDatabase_Click(); });
}

void Form1::Command3_Click()
{
    buildPanel();
    const QString caption = ui->Command3->text();
    if (caption == QLatin1String(">>")) {
        setOuterWidth(kExpandedOuterWidth);
        ui->Command3->setText(QStringLiteral("<<"));
        showServers();
    } else if (caption == QLatin1String("<<")) {
        setOuterWidth(kCompactOuterWidth);
        ui->Command3->setText(QStringLiteral(">>"));
    }
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        ShowInTray();
}

void Form1::ShowInTray()
{
    // Without a notification area a hidden window could never be brought back: it stays
    // minimised on the taskbar instead.
    if (!TrayIcon::available())
        return;
    trayIcon->add(windowIcon());
    hide();
}

void Form1::RestoreFromTray()
{
    bringBack(this);
    trayIcon->remove();
    // An open About window was minimised together with its owner; the window manager brings it
    // back only when the owner is restored in place, not when it comes back from hiding.
    if (frmAbout* about = openAboutWindow(this))
        bringBack(about);
}

void Form1::PlayerRecords_Click()
{
    buildPanel(); // which opens the records, from the tray before the first paint too
    if (!m_recordsWindow)
        m_recordsWindow = new PlayerRecordsWindow(
            playerRecords(), [this](const QString& entry) { return addBan(entry); }, this,
            [this] { return teamDatabase(); });
    bringBack(m_recordsWindow);
}

PlayerRecordsWindow* Form1::recordsWindow() const
{
    return m_recordsWindow;
}

void Form1::QuitFromTray()
{
    close();
    trayIcon->remove();
    // Closing a hidden window ends no event loop by itself. A box of its own that the save left open
    // (files not written) keeps the program until it is read; windows of this one (About, the
    // menu) go with it, as they do after the close button.
    const auto windows = QApplication::topLevelWidgets();
    if (std::none_of(windows.begin(), windows.end(),
                     [](const QWidget* w) { return w->isVisible() && !w->parentWidget(); }))
        QCoreApplication::quit();
}

void Form1::Picture1_Click()
{
    frmAbout* about = openAboutWindow(this);
    if (!about)
        about = new frmAbout(this);
    bringBack(about);
}

} // namespace keldrin
