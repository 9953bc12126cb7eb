// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "MessageBox.h"
#include "platform/Platform.h"
#include "session/ServerSession.h"
#include "settings/FolderCredentialStore.h"
#include "settings/ListFile.h"
#include "settings/PasswordKeeper.h"
#include "settings/PrivateProfile.h"
#include "settings/SettingKeys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStandardPaths>
#include <algorithm>

namespace keldrin {

namespace {

/// The control of each settings key, in the order of kSettingKeys.
std::array<QWidget*, kSettingKeys.size()> settingControls(Form1Controls& ui)
{
    return {ui.Server,   ui.Rconpassword, ui.password, ui.sv_privatepassword, ui.AmountPrivate, ui.Check1,
            ui.VScroll1, ui.VScroll2,     ui.VScroll3, ui.VScroll4,           ui.MatchPassword, ui.Check2};
}

/// The settings key that a password box feeds; empty for any other control.
QString passwordKeyOf(Form1Controls& ui, const QWidget* box)
{
    const auto controls = settingControls(ui);
    for (size_t i = 0; i < kSettingKeys.size(); ++i) {
        if (controls[i] == box && kSettingKeys[i].kind == SettingKind::Password)
            return QLatin1String(kSettingKeys[i].name);
    }
    return {};
}

QStringList listItems(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// A value out of range or not a number leaves the control as it was.
void applySetting(SettingKind kind, QWidget* control, const QString& value)
{
    const std::optional<int> n = settingNumber(value);
    switch (kind) {
    case SettingKind::Text:
    case SettingKind::Password:
        static_cast<QLineEdit*>(control)->setText(value);
        break;
    case SettingKind::CheckBox:
        // 2 was the greyed state, which still shows its tick; it is kept as ticked.
        if (n && *n >= 0 && *n <= 2)
            static_cast<QCheckBox*>(control)->setChecked(*n != 0);
        break;
    case SettingKind::ScrollBar: {
        auto* bar = static_cast<QScrollBar*>(control);
        // Setting the value it already has runs no change handling, as wanted.
        if (n && *n >= bar->minimum() && *n <= bar->maximum())
            bar->setValue(*n);
        break;
    }
    }
}

QString settingValue(SettingKind kind, const QWidget* control)
{
    switch (kind) {
    case SettingKind::Text:
    case SettingKind::Password:
        return static_cast<const QLineEdit*>(control)->text();
    case SettingKind::CheckBox:
        return static_cast<const QCheckBox*>(control)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case SettingKind::ScrollBar:
        return QString::number(static_cast<const QScrollBar*>(control)->value());
    }
    return {};
}

} // namespace

void Form1::setupSettings()
{
    // Installed where it cannot write (under /usr, say), the program keeps its files per user instead.
    if (m_settingsFolder.isEmpty()) {
        const SettingsFolders folders
            = chooseSettingsFolders(QCoreApplication::applicationDirPath(),
                                    QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        m_settingsFolder = folders.folder;
        m_fallbackFolder = folders.fallback;
    }
    m_credentials = std::make_shared<FolderCredentialStore>(m_platform.credentials(), m_settingsFolder);
    m_passwords = std::make_shared<PasswordKeeper>(*m_credentials);
}

QString Form1::settingsFilePath() const
{
    return QDir(m_settingsFolder).filePath(QLatin1String(kSettingsFileName));
}

QString Form1::settingsReadPath(const QString& fileName) const
{
    return keldrin::settingsReadPath({m_settingsFolder, m_fallbackFolder}, fileName);
}

void Form1::LoadSettings()
{
    const QString section = QLatin1String(kSettingsSection);
    const QString path = settingsFilePath();
    const QString readPath = settingsReadPath(QLatin1String(kSettingsFileName));
    m_unreadableFiles.clear();
    // Its values never reach the window, so nothing may be written in its place: not the missing
    // keys now, not the window's values at the end, and not a new file in the per-user folder, which
    // would hide it from every later start.
    const bool settingsUnreadable = PrivateProfile::unreadable(readPath);
    if (settingsUnreadable)
        m_unreadableFiles << QLatin1String(kSettingsFileName);
    const auto controls = settingControls(*ui);
    for (size_t i = 0; i < kSettingKeys.size(); ++i) {
        const SettingKey& key = kSettingKeys[i];
        const QString name = QLatin1String(key.name);
        // A file in the fallback folder is only read: its missing keys are not added there.
        QString value = readPath == path && !settingsUnreadable
            ? ReadSetting(section, name, QString(), path)
            : PrivateProfile::getString(section, name, QString(), readPath);
        if (key.kind == SettingKind::Password) {
            const std::optional<QString> known = m_passwords->load(name, value);
            if (!known) {
                // Asking the store loads its client libraries and waits on it: not before the window shows.
                m_passwordReads << name;
                continue;
            }
            value = *known;
        }
        if (controls[i])
            applySetting(key.kind, controls[i], value);
        else
            m_panelSettings.append({int(i), value});
    }

    for (const ListFileName& list : kListFiles) {
        bool unreadable = false;
        const QStringList lines = LoadList(settingsReadPath(QLatin1String(list.file)), &unreadable);
        if (unreadable)
            m_unreadableFiles << QLatin1String(list.file);
        if (auto* widget = findChild<QListWidget*>(QLatin1String(list.list), Qt::FindDirectChildrenOnly)) {
            widget->clear();
            widget->addItems(lines);
        } else {
            m_panelLists.append({QLatin1String(list.list), lines});
        }
    }
}

void Form1::applyPanelSettings()
{
    const auto controls = settingControls(*ui);
    for (const auto& [i, value] : std::exchange(m_panelSettings, {}))
        applySetting(kSettingKeys[size_t(i)].kind, controls[size_t(i)], value);
    for (const auto& [name, lines] : std::exchange(m_panelLists, {})) {
        auto* widget = findChild<QListWidget*>(name, Qt::FindDirectChildrenOnly);
        widget->clear();
        widget->addItems(lines);
    }
}

void Form1::startPasswordReads()
{
    // Closed before the reads were due: its save has decided what the store keeps, and a locked
    // store must not ask the user to unlock it for a window that has gone.
    if (m_unloaded)
        return;
    for (const QString& key : std::exchange(m_passwordReads, {})) {
        m_credentials->readLater(
            key, [window = QPointer<Form1>(this), key](const std::optional<QString>& value, const QString& error) {
                if (window)
                    window->passwordAnswered(key, value, error);
            });
    }
    startSavedServerReads();
    if (m_teamPasswordPending) {
        m_credentials->readLater(
            QLatin1String(TeamSettings::kTeamPasswordKey),
            [window = QPointer<Form1>(this)](const std::optional<QString>& value, const QString& error) {
                if (window)
                    window->teamPasswordAnswered(value, error);
            });
    }
}

bool Form1::passwordsPending() const
{
    if (!m_passwordReads.isEmpty())
        return true;
    const auto& servers = m_savedServers.servers();
    return std::any_of(kSettingKeys.begin(), kSettingKeys.end(),
                       [this](const auto& key) { return m_passwords->pending(QLatin1String(key.name)); })
        || std::any_of(servers.begin(), servers.end(), [](const SavedServer& server) { return server.awaited; });
}

void Form1::passwordAnswered(const QString& key, const std::optional<QString>& value, const QString& error)
{
    // Once the window is unloading, its save has already decided what the store keeps.
    if (m_unloaded)
        return;
    const QString password = m_passwords->answer(key, value, error);
    storeSavedServerPasswords();
    const auto controls = settingControls(*ui);
    for (size_t i = 0; i < kSettingKeys.size(); ++i) {
        if (QLatin1String(kSettingKeys[i].name) != key)
            continue;
        auto* box = static_cast<QLineEdit*>(controls[i]);
        // Whatever the user typed meanwhile, even a box typed into and emptied again, wins; so does
        // a saved server chosen meanwhile.
        if (box->text().isEmpty() && !box->isModified() && !(box == ui->Rconpassword && m_passwordFromServer))
            box->setText(password);
    }
    const QString notice = m_passwords->takeStartupNotice();
    if (!notice.isEmpty()) {
        m_storeProblemSaid = true;
        MessageBox::show(this,
                         tr("The credential store cannot be reached (%1).\n\nPasswords typed in this run are kept "
                            "until Keldrin closes and are not saved.")
                             .arg(notice));
    }
    showTakeOvers();
    runWaitingActions();
}

bool Form1::passwordAwaited(const QLineEdit* box) const
{
    if (!box->text().isEmpty())
        return false;
    if (box == ui->Rconpassword && m_passwordFromServer)
        return m_savedServers.pending(*m_passwordFromServer);
    return m_passwords->pending(passwordKeyOf(*ui, box));
}

void Form1::runWaitingActions()
{
    // In the order the buttons were pressed, each as soon as its own passwords are known.
    for (qsizetype i = 0; i < m_waitingForPasswords.size();) {
        const QList<const QLineEdit*>& boxes = m_waitingForPasswords[i].boxes;
        if (std::any_of(boxes.begin(), boxes.end(), [this](const QLineEdit* box) { return passwordAwaited(box); })) {
            ++i;
            continue;
        }
        const WaitingAction waiting = m_waitingForPasswords.takeAt(i);
        if (!waiting.address.isEmpty() && !waiting.session) {
            // Its server was left and let go meanwhile, with the lines queued for it.
            appendConsoleLine(
                tr("Not sent to %1: the window left that server before the passwords came").arg(waiting.address));
            continue;
        }
        const QScopedValueRollback target(
            m_queueFor, waiting.session && waiting.session != m_session ? waiting.session.data() : nullptr);
        waiting.action();
        if (m_unloaded)
            return;
    }
}

void Form1::showTakeOvers()
{
    const QStringList& keys = m_credentials->takenOver();
    if (keys.size() == m_takeOversShown)
        return;
    m_takeOversShown = keys.size();
    const QString serverPrefix = SavedServers::credentialKey({});
    QStringList names;
    for (const QString& key : keys)
        names << (key.startsWith(serverPrefix) ? tr("saved server %1").arg(key.mid(serverPrefix.size())) : key);
    linkMonitor().setRemark(
        tr("This copy took over the stored passwords that every copy shared: %1").arg(names.join(QLatin1String(", "))));
    showLinkState();
}

void Form1::whenPasswordsKnown(const QObject* button, std::initializer_list<QLineEdit*> boxes,
                               std::function<void()> action, bool forServer)
{
    cancelWaiting(button);
    QList<const QLineEdit*> awaited;
    for (const QLineEdit* box : boxes) {
        if (passwordAwaited(box))
            awaited << box;
    }
    if (awaited.isEmpty())
        action();
    else
        m_waitingForPasswords.append({button, awaited, std::move(action), forServer ? m_session : nullptr,
                                      forServer ? m_session->address() : QString()});
}

void Form1::cancelWaiting(const QObject* button)
{
    m_waitingForPasswords.removeIf([button](const WaitingAction& waiting) { return waiting.button == button; });
}

void Form1::SaveSettings()
{
    // Everything is taken from the controls first: waiting for the credential store lets timer and
    // socket events run, and what is written must be what the window held when it closed.
    const auto controls = settingControls(*ui);
    std::array<QString, kSettingKeys.size()> values;
    for (size_t i = 0; i < kSettingKeys.size(); ++i)
        values[i] = settingValue(kSettingKeys[i].kind, controls[i]);
    std::array<QStringList, kListFiles.size()> lists;
    for (size_t i = 0; i < kListFiles.size(); ++i)
        lists[i] = listItems(findChild<QListWidget*>(QLatin1String(kListFiles[i].list)));
    // The rcon password box holds a saved server's password that never came from the store (the
    // server may have been forgotten since): what it shows says nothing about the password.
    const SavedServer* fromServer = m_passwordFromServer ? m_savedServers.find(*m_passwordFromServer) : nullptr;
    const bool passwordUnknown
        = m_passwordFromServer && ui->Rconpassword->text().isEmpty() && (!fromServer || !fromServer->password);

    const QString section = QLatin1String(kSettingsSection);
    const QString path = settingsFilePath();
    QStringList notSaved;
    QList<PrivateProfile::KeyValue> toWrite;
    for (size_t i = 0; i < kSettingKeys.size(); ++i) {
        const QString name = QLatin1String(kSettingKeys[i].name);
        std::optional<QString> value = values[i];
        // A saved server's password that never came from the store leaves the key as it is.
        if (controls[i] == ui->Rconpassword && passwordUnknown)
            value = std::nullopt;
        else if (kSettingKeys[i].kind == SettingKind::Password)
            value = m_passwords->save(name, values[i]);
        if (value)
            toWrite.append({name, *value});
    }
    // One replacement of the file: killed while saving, the program leaves the old or the new file.
    if (!m_unreadableFiles.contains(QLatin1String(kSettingsFileName)) && !WriteSettings(section, toWrite, path))
        notSaved << QLatin1String(kSettingsFileName);
    for (size_t i = 0; i < kListFiles.size(); ++i) {
        const QString file = QLatin1String(kListFiles[i].file);
        // Its entries never reached the list: saving the list would replace them with nothing.
        if (m_unreadableFiles.contains(file))
            continue;
        if (!SaveList(QDir(m_settingsFolder).filePath(file), lists[i]))
            notSaved << file;
    }

    const QStringList serverPasswordsNotSaved = saveAdditions(notSaved);

    QString report;
    if (!notSaved.isEmpty()) {
        report = tr("These files could not be saved in %1:\n%2\n\nThe changes of this run to them are lost.")
                     .arg(QDir::toNativeSeparators(m_settingsFolder), notSaved.join(QLatin1Char('\n')));
    }
    if (!m_unreadableFiles.isEmpty()) {
        if (!report.isEmpty())
            report += QLatin1String("\n\n");
        report += tr("These files could not be read at start and were left as they were; the changes of this "
                     "run to them are lost:\n%1")
                      .arg(m_unreadableFiles.join(QLatin1Char('\n')));
    }
    if (!m_passwords->failedSaves().isEmpty()) {
        if (!report.isEmpty())
            report += QLatin1String("\n\n");
        report += tr("These passwords could not be stored in the credential store (%1):\n%2")
                      .arg(m_passwords->lastError(), m_passwords->failedSaves().join(QLatin1Char('\n')));
    }
    if (!serverPasswordsNotSaved.isEmpty()) {
        if (!report.isEmpty())
            report += QLatin1String("\n\n");
        report += tr("The passwords of these saved servers could not be stored in the credential store (%1):\n%2")
                      .arg(m_savedServers.storeError(), serverPasswordsNotSaved.join(QLatin1Char('\n')));
    }
    // No parent: the box outlives the closing window and keeps the program open until it is read.
    if (!report.isEmpty())
        MessageBox::show(nullptr, report);
}

} // namespace keldrin
