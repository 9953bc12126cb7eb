// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/CommandHistory.h"
#include "link/ConsoleBuffer.h"
#include "link/LinkMonitor.h"
#include "link/WindowState.h"
#include "settings/SavedServers.h"
#include "settings/TeamSettings.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QTimer;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QCheckBox;
class QTreeWidgetItem;
class QMenu;
class QTreeWidgetItem;

namespace keldrin {

struct Form1Controls;
class Platform;
class RconLink;
class SendQueue;

/// The main window. It owns every control and the per-window state; its handlers are short calls
/// into the core. Handlers are public so that tests can drive them as the event loop would.
class Form1 : public QWidget
{
    Q_OBJECT
public:
    /// settingsFolder: where kr3.ini and the list files live; empty means the program's folder, or
    /// the per-user folder when the program's cannot be written. fallbackFolder: where a file that
    /// settingsFolder lacks is read from, never written (the program's folder in that second case).
    /// When the panel that the folded window hides is built: with the window (tests, and anything
    /// that reads its controls at once), or once the window has painted (the program's start).
    enum class PanelBuild { Now, AfterFirstPaint };

    explicit Form1(Platform& platform, const QString& settingsFolder = {}, QWidget* parent = nullptr,
                   const QString& fallbackFolder = {}, PanelBuild panel = PanelBuild::Now);
    ~Form1() override;

    /// Every control, the panel's too: asking for them builds the panel if it is not yet there.
    Form1Controls& controls()
    {
        buildPanel();
        return *ui;
    }
    /// Makes the panel's controls, connects the handlers and starts the timers and the credential
    /// store's reads; settings read at start are in its controls before it returns. Once only.
    void buildPanel();
    bool panelBuilt() const { return m_panelBuilt; }
    /// The server the window shows: the link, queue, console, player and map lists are its own.
    class ServerSession& session() { return *m_session; }
    WindowState& state();
    SendQueue& queue();
    RconLink& link();
    QTimer& timer1() { return *Timer1; }
    QTimer& keyStroke() { return *KeyStroke; }
    Platform& platform() { return m_platform; }
    QString settingsFolder() const { return m_settingsFolder; }

    // --- start-up and shut-down (Form1.cpp)
    void Form_Load();
    void Form_Unload();
    /// The window's outer width in units of 1/1440 inch: 6180 compact, 18525 expanded (settings and servers).
    int outerWidth() const;
    void sizePlayerColumns();

    // --- link: connection, datagram, queue and scheduler (Form1_link.cpp)
    void Command1_Click(); // Go
    void Command2_Click(); // Stop
    bool SendRcon(const QString& command); // true when the datagram went out
    void Winsock1_Error();
    void AddToQueue(const QString& command);
    /// Queues a line of the window's without pruning the status polls (user information, say).
    void appendWindowLine(const QString& command);
    void SendFirst();
    void RemoveFirst();
    void Timer1_Timer();

    // --- replies and console (Form1_replies.cpp)
    void Winsock1_DataArrival(const QByteArray& datagram);
    void FillMapList();
    /// An edit of the console that the program did not make: the limit counts it too.
    void Main_UserEdit(int position, int removed, int added);
    void Text1_KeyDown(int KeyCode);
    void ConsoleSay_KeyPress(int KeyAscii);
    /// The reply handling's core (console text, player list, map list), which the window mirrors.
    class ReplyIntake& replyIntake();
    void showConsoleChange();
    void showConsoleChange(const ConsoleBuffer::Change& change);
    /// A line of the program's own in the console, as a reply is shown.
    void appendConsoleLine(const QString& line);
    void showMapList();
    // (end of replies)

    // --- players (Form1_players.cpp)
    void initPlayerListBackground();
    bool InitList(qint16 sv_maxclients);
    bool Add2List(qint16 IDNumber, const QString& ping, const QString& Nick, const QString& IP);
    QString PingCheck(qint16 IDNumber);
    qint32 fCount(const QString& sString, const QString& sDelim);
    void VScroll4_Change();
    /// Brings ListView1 in line with the player list of the core: only the lines that changed.
    void showPlayerList();
    // (end)

    // --- player actions and ban list (Form1_actions.cpp)
    void ListView1_DblClick();
    void ListView1_MouseDown();
    void ListView1_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void mnuKick_Click();
    void mnuBAN_Click();
    void Bans_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void mnuUnban_Click();
    /// The row of the player that the last mouse click on the list chose (without one, the selected
    /// row), if the list still shows that player there. Otherwise says beside the list that the
    /// player has left and what was therefore not done, and gives nullptr. Each click serves once.
    QTreeWidgetItem* chosenPlayerRow(const QString& notDone);
    // (end)

    // --- server configuration (Form1_serverconfig.cpp)
    void FillRotation(const QString& key);
    void Option1_Click(); // Free for all
    void Option2_Click(); // TDM
    void Option3_Click(); // RB
    void Option4_Click(); // OBJ
    /// The chosen type's row in the game-type table; the four handlers differ only in it.
    void chooseGameType(int option);
    void VScroll1_Change();
    void VScroll2_Change();
    void Command5_Click(); // Change All
    void Command6_Click(); // ChangeTimes
    /// item: the entry that was double-clicked, which a status reply between the clicks may have
    /// unselected.
    void MapList_DblClick(const QListWidgetItem* item);
    void Command7_Click(); // Set
    void Command10_Click(); // Lock
    void Command8_Click(); // FF on
    void Command9_Click(); // FF off
    void Command12_Click(); // infinite ammo on
    void Command13_Click(); // infinite ammo off
    void queueAll(const QStringList& commands);
    // (end)

    // --- automation: rotator and hotkeys (Form1_automation.cpp)
    void KeyStroke_Timer();
    /// The window in front changed: the key poll runs only while it is the game's.
    void foregroundChanged();
    /// The script list of F1..F4 (0..3).
    QListWidget* scriptList(int key) const;
    /// Enter in Text2..Text5 (key 0..3): the box's text, even empty, becomes the list's last line.
    void ScriptEntry_Enter(int key);
    /// "Remove" of MenuF1..MenuF4 (F1rem..F4rem).
    void FRem_Click(int key);
    void Command4_Click(); // Add To Rotator
    void VScroll3_Change();
    void xouhywoeiuh_Click(); // Remove, in MsgRotator
    /// A mouse button released over a list with a pop-up: the right one shows it at globalPos.
    void List_MouseUp(QListWidget* list, Qt::MouseButton button, const QPoint& globalPos);
    // (end)

    // --- shell: views, tray, About (Form1_shell.cpp)
    void Command3_Click(); // compact and expanded view
    void ShowInTray(); // icon into the notification area, window hidden
    void RestoreFromTray(); // window back in its view, icon removed
    void QuitFromTray(); // closed as by its close button, hidden as it is
    void Picture1_Click(); // the About window, one at a time
    /// The Player records window, one at a time; brought to front when it is open.
    void PlayerRecords_Click();
    class PlayerRecordsWindow* recordsWindow() const;
    class TrayIcon& tray() { return *trayIcon; }
    // (end)

    // --- settings (Form1_settings.cpp)
    void LoadSettings();
    void SaveSettings();
    QString settingsFilePath() const;
    /// The file of that name to read at start: in the settings folder, else in the fallback folder.
    QString settingsReadPath(const QString& fileName) const;
    /// Runs action now; or, when one of boxes is empty while its stored password is still on its
    /// way, once the store has answered for all of them (within its time-out). A later call for the
    /// same button replaces one still waiting.
    /// What action queues goes to the server the window showed when the button was pressed, or
    /// nowhere once the window has left that server for good; Go (forServer false) is not bound so.
    void whenPasswordsKnown(const QObject* button, std::initializer_list<QLineEdit*> boxes,
                            std::function<void()> action, bool forServer = true);
    /// Forgets the action of button that is waiting for passwords.
    void cancelWaiting(const QObject* button);

    // --- beyond the original window (set up, loaded and saved in Form1_additions.cpp): the link's
    // state in words (Form1_linkstate.cpp), the typed boxes' history (Form1_history.cpp), saved
    // servers (Form1_servers.cpp), bans typed by hand and copying from the player list (Form1_bans.cpp)
    LinkMonitor& linkMonitor();
    void showLinkState();
    /// The player list's tooltip at a point of its viewport: the age of the last status, and for the
    /// row there the note on its address and the other names seen from it.
    QString playerListToolTip(const QPoint& at);
    /// The history of Text1 (0) or ConsoleSay (1).
    CommandHistory& history(int box) { return m_history[box]; }
    QString historyFilePath(int box) const;
    SavedServers& savedServers() { return m_savedServers; }
    QString savedServersFilePath() const;
    void SavedServers_Click();
    void BanAdd_Click();
    /// Adds an address or a range to the ban list, as typed into the ban box (which BanAdd_Click
    /// reads): kept in BAN.txt and kicked on every server. Gives why it was refused, or empty.
    QString addBan(const QString& entry);
    // (end)

    // --- player records (Form1_records.cpp)
    /// Every player seen on every server the window or the watch talks to; recording may be off
    /// (problem() says why), the object is always there.
    class PlayerRecords* playerRecords() { return m_records; }
    // (end)

    // --- a team's shared database (Form1_team.cpp)
    /// The team database set in kr3.ini's [Team] section; nullptr when none is (everything stays local).
    class TeamDatabase* teamDatabase() const { return m_team; }
    /// The saved connection string and administrator (the administrator defaults to the system user).
    QString teamConnection() const;
    QString teamAdmin() const;
    /// The team database's password as this run knows it (from the store, or typed at Save).
    QString teamPassword() const { return m_teamPassword; }
    bool teamPasswordPending() const { return m_teamPasswordPending; }
    /// Saves a team database: [Team] in kr3.ini, the password in the credential store, and uses it from
    /// now on (an empty connection string turns it off). Gives why it was not saved, or empty; a
    /// password the store would not take is kept for the run, and notice says so.
    QString saveTeam(const QString& connection, const QString& admin, const QString& password, QString* notice);
    /// The Team database window, one at a time; brought to front when it is open.
    void TeamDatabase_Click();
    class TeamDatabaseWindow* teamWindow() const;
    /// The ban entries of the team's list that every session enforces beside BAN.txt's.
    QStringList teamBanEntries() const;
    /// Removes a ban from the team's list (for every copy) and from this copy's ban list.
    void removeTeamBan(const QString& entry);
    /// One tick of the team database (connecting, retrying, sending, the ban check).
    void teamTick();
    // (end)

    // --- watched servers and the servers panel (Form1_watch.cpp)
    class ServerWatch& serverWatch() { return *m_watch; }
    /// A row's check box: the server is watched or not from now on.
    void ServerList_Check(const QString& name, bool watched);
    /// A double click or Enter on a row: that server into the boxes, and Go.
    void ServerList_DblClick(const QString& name);
    void showServers();
    /// A player marked in the records appeared on server: the servers' log and a notification say so.
    void watchedPlayerJoined(const QString& server, const QString& name, const QString& ip);
    // (end)

    /// True until the credential store has answered for every password asked for at start.
    bool passwordsPending() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setupLink();
    void setupReplies();
    void setupPlayers();
    void setupActions();
    void setupServerConfig();
    void setupAutomation();
    void setupShell();
    void setupSettings();
    void setupRecords();
    void setupTeam();
    /// Starts (or stops, for an empty connection string) the team database of m_teamSettings.
    void applyTeam();
    void teamStateChanged(int state, const QString& problem);
    /// Adds entry to the team's list too when there is one and it lacks it; true when it was added.
    bool shareBan(const QString& entry, QString* problem = nullptr);
    void teamPasswordAnswered(const std::optional<QString>& value, const QString& error);
    void openRecords();
    void maskPasswordBoxes();
    /// Fills the panel's controls with what LoadSettings read for them before they existed.
    void applyPanelSettings();
    void startPasswordReads();
    void passwordAnswered(const QString& key, const std::optional<QString>& value, const QString& error);
    /// True while box is empty and the password it is to show is still on its way from the store.
    bool passwordAwaited(const QLineEdit* box) const;
    /// Runs the actions waiting for passwords whose passwords are all known now.
    void runWaitingActions();
    /// Says in the state line which shared credential entries this copy took over, once they are.
    void showTakeOvers();

    // Views, in window units of 1/1440 inch (15 to a pixel).
    void setOuterWidth(int twips);

    std::unique_ptr<Form1Controls> ui;
    Platform& m_platform;
    QString m_settingsFolder;
    class ServerSession* m_session = nullptr; // the one the window shows, owned by m_watch
    QList<QMetaObject::Connection> m_sessionConnections;
    QTimer* Timer1 = nullptr;
    QTimer* KeyStroke = nullptr;
    bool m_unloaded = false;
    bool m_panelBuilt = false;
    bool m_panelQueued = false;
    class QStyle* m_starMask = nullptr; // owned by this window
    /// Values read at start for controls of the panel, kept until it is built: by settings key, and
    /// the list files' lines by list name.
    QList<std::pair<int, QString>> m_panelSettings;
    QList<std::pair<QString, QStringList>> m_panelLists;

    // --- replies state
    class Form1Replies* m_replies = nullptr; // owned as a child QObject
    // (end)

    // --- players state
    quint64 m_playerListGeneration = 0;
    // (end)

    // --- actions state
    struct ChosenPlayer
    {
        int row = -1; // -1: nothing was selected
        QString slot;
        QString nick;
        QString ip;
        QPointer<class ServerSession> session; // the server whose list it was chosen in
    };
    std::optional<ChosenPlayer> m_chosenPlayer;
    // (end)

    // --- server configuration state
    // (end)

    // --- automation state
    QMenu* MsgRotator = nullptr;
    QMenu* MenuF[4] = {};
    bool m_foregroundWatched = false;
    std::optional<bool> m_gameInFront; // as last announced
    // (end)

    // --- shell state
    class TrayIcon* trayIcon = nullptr; // owned by this window as its child
    QPointer<class PlayerRecordsWindow> m_recordsWindow; // owned by this window as its child
    // (end)

    // --- settings state
    std::shared_ptr<class FolderCredentialStore> m_credentials; // this copy's entries in the platform's store
    std::shared_ptr<class PasswordKeeper> m_passwords;
    QString m_fallbackFolder;
    int m_clientHeight = 0; // pixels; the design's, or more for a tall font
    /// Settings and list files (and the additions' files) that exist but could not be read at start:
    /// not replaced in this run.
    QStringList m_unreadableFiles;
    QStringList m_passwordReads; // keys whose password the store is to be asked for
    struct WaitingAction
    {
        const QObject* button;
        QList<const QLineEdit*> boxes;
        std::function<void()> action;
        /// The server the window showed when the button was pressed: what the action queues goes there.
        QPointer<class ServerSession> session;
        QString address;
    };
    /// While a waiting action runs: the server its lines are queued for, when the window shows another.
    class ServerSession* m_queueFor = nullptr;
    /// Lines the window queued for a watched server it does not send for wait aside until Go.
    void holdWhileStopped();
    QList<WaitingAction> m_waitingForPasswords;
    // (end)

    // --- beyond the original window
    void setupAdditions();
    void setupLinkState();
    void setupHistory();
    void setupSavedServers();
    void setupBanEntry();
    void setupCopy();
    void loadAdditions();
    void loadSavedServers();
    void startSavedServerReads();
    void savedServerAnswered(const QString& name, const std::optional<QString>& value, const QString& error);
    /// Adds the names of files not saved to notSaved; returns the saved servers whose password
    /// could not be stored.
    QStringList saveAdditions(QStringList& notSaved);
    void applyStalePlayers();
    void showServersMenu();
    void showRememberPanel();
    void rememberServer();
    /// The name a server is saved under, whatever the spelling of its address; empty when none.
    QString savedNameOf(const QString& address) const;
    /// The saved servers or their marks changed: written at once, their passwords stored with them.
    void savedServersChanged();
    /// The saved servers' passwords remembered since, into the credential store, once it has answered.
    void storeSavedServerPasswords();
    /// A saved server into the boxes, as the saved servers' menu does; false when there is none.
    bool chooseSavedServer(const QString& name);
    void copyPlayer(int column);
    void setupWatch();
    /// The window shows session from now on: its console, lists and state, and its replies arrive here.
    void showSession(class ServerSession* session);
    /// The window's server is the watched one: show its session instead.
    void joinWatched(class ServerSession* watched);
    /// Go for the address as it was when Go was pressed.
    void goTo(const QString& address);
    /// A reply of the shown session was handled: the window mirrors what it changed.
    void showReply(const QByteArray& datagram, int outcome);
    void watchSavedServers();
    bool serversShown() const;
    void showServerRow(const QString& name);
    void fillServerRow(QTreeWidgetItem* item, const SavedServer& server);
    void fitServerNames();
    void logServers(const QString& line);
    void showServersLog();
    QTimer m_logRedraw;
    quint64 m_logShown = 0;
    /// A line typed in a box: into the window's queue, or with toAll ticked to every server, which
    /// unticks toAll.
    void queueTyped(const QString& command, QCheckBox* toAll);
    QString m_shownLinkText;
    QString m_shownLinkColour;
    bool m_shownStale = false;
    CommandHistory m_history[2];
    SavedServers m_savedServers;
    bool m_storeProblemSaid = false;
    /// The saved server whose password the rcon password box was last given (or is to be given once
    /// the store answers); none once the user types in the box.
    std::optional<QString> m_passwordFromServer;
    qsizetype m_takeOversShown = 0;
    QMenu* m_serversMenu = nullptr;
    QWidget* m_rememberPanel = nullptr;
    class ServerWatch* m_watch = nullptr; // owned; deleted first, while the controls it updates are there
    class PlayerRecords* m_records = nullptr; // owned as a child QObject; outlives m_watch, which records into it
    class TeamDatabase* m_team = nullptr; // owned as a child QObject, made only when a team database is set
    TeamSettings m_teamSettings;
    QString m_teamPassword; // in memory only
    bool m_teamPasswordPending = false; // asked of the store, not answered yet
    QTimer* m_teamTimer = nullptr;
    int m_teamState = 0; // TeamDatabase::State, as last said
    QString m_teamWords; // what the state line adds about the team database; empty for nothing
    QPointer<class TeamDatabaseWindow> m_teamWindow; // owned by this window as its child
    bool m_showingServers = false; // the program itself is filling the servers list
    // (end)
};

} // namespace keldrin
