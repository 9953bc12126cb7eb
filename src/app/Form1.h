#pragma once

#include "link/WindowState.h"

#include <QString>
#include <QWidget>
#include <memory>

class QTimer;
class QListWidget;

namespace Ui {
class Form1;
}

namespace keldrin {

class Platform;
class RconLink;
class SendQueue;

/// The main window. It owns every control and the per-window state; its handlers are short calls
/// into the core. Handlers are public so that tests can drive them as the event loop would.
class Form1 : public QWidget
{
    Q_OBJECT
public:
    /// settingsFolder: where kr3.ini and the list files live; empty means the program's folder.
    explicit Form1(Platform& platform, const QString& settingsFolder = {}, QWidget* parent = nullptr);
    ~Form1() override;

    Ui::Form1& controls() { return *ui; }
    WindowState& state() { return st; }
    SendQueue& queue() { return *m_queue; }
    RconLink& link() { return *Winsock1; }
    QTimer& timer1() { return *Timer1; }
    QTimer& keyStroke() { return *KeyStroke; }
    Platform& platform() { return m_platform; }
    QString settingsFolder() const { return m_settingsFolder; }

    // --- start-up and shut-down (Form1.cpp)
    void Form_Load();
    void Form_Unload();
    /// The window's outer width in units of 1/1440 inch: 6180 compact, 12870 expanded.
    int outerWidth() const;
    void sizePlayerColumns();

    // --- link: connection, datagram, queue and scheduler (Form1_link.cpp)
    void Command1_Click(); // Go
    void Command2_Click(); // Stop
    bool SendRcon(const QString& command); // true when the datagram went out
    void Winsock1_Error();
    void AddToQueue(const QString& command);
    void SendFirst();
    void RemoveFirst();
    void Timer1_Timer();

    // --- replies and console (Form1_replies.cpp)
    void Winsock1_DataArrival(const QByteArray& datagram);
    // (end of replies)

    // --- players (Form1_players.cpp)
    void initPlayerListBackground();
    // (end)

    // --- player actions and ban list (Form1_actions.cpp)
    void ListView1_DblClick();
    void ListView1_MouseDown();
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void mnuKick_Click();
    void mnuBAN_Click();
    void Bans_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void mnuUnban_Click();
    // (end)

    // --- server configuration (Form1_serverconfig.cpp)
    void FillRotation(const QString& key);
    // (end)

    // --- automation: rotator and hotkeys (Form1_automation.cpp)
    void KeyStroke_Timer();
    // (end)

    // --- shell: views, tray, About (Form1_shell.cpp)
    // (end)

    // --- settings (Form1_settings.cpp)
    void LoadSettings();
    void SaveSettings();
    QString settingsFilePath() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupLink();
    void setupReplies();
    void setupPlayers();
    void setupActions();
    void setupServerConfig();
    void setupAutomation();
    void setupShell();
    void setupSettings();

    // Views, in window units of 1/1440 inch (15 to a pixel).
    void setOuterWidth(int twips);

    std::unique_ptr<Ui::Form1> ui;
    Platform& m_platform;
    QString m_settingsFolder;
    WindowState st;
    SendQueue* m_queue = nullptr;
    RconLink* Winsock1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* KeyStroke = nullptr;
    bool m_unloaded = false;

    // --- replies state
    // (end)

    // --- players state
    // (end)

    // --- actions state
    // (end)

    // --- server configuration state
    // (end)

    // --- automation state
    // (end)

    // --- shell state
    // (end)

    // --- settings state
    std::shared_ptr<class PasswordKeeper> m_passwords;
    // (end)
};

} // namespace keldrin
