// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "link/RconDatagram.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include "Form1Controls.h"
#include "link/RconDatagram.h"
#include "platform/Platform.h"
#include "settings/FolderCredentialStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace keldrin {

QString Form1::savedServersFilePath() const
{
    return QDir(m_settingsFolder).filePath(QLatin1String(SavedServers::kFileName));
}

void Form1::setupSavedServers()
{
    m_serversMenu = new QMenu(tr("Saved servers"), this);
    m_serversMenu->setObjectName(QStringLiteral("mnuServers"));
    connect(ui->SavedServers, &QPushButton::clicked, this, &Form1::SavedServers_Click);
    // Typed over, the box no longer shows a saved server's password, nor waits for one.
    connect(ui->Rconpassword, &QLineEdit::textEdited, this, [this] { m_passwordFromServer.reset(); });
    // The password the menu put in the box is for the saved server's address alone: typed over with
    // another server (the next port of the same host, say), the box would send it there on Go, or
    // remember it for that address. The user types the other server's password instead.
    connect(ui->Server, &QLineEdit::textEdited, this, [this](const QString& text) {
        const SavedServer* chosen = m_passwordFromServer ? m_savedServers.find(*m_passwordFromServer) : nullptr;
        if (m_passwordFromServer && (!chosen || !sameServer(text, chosen->address))) {
            m_passwordFromServer.reset();
            ui->Rconpassword->clear();
        }
    });

    // A small panel rather than a dialog: it asks for the name without holding up the window.
    auto* panel = new QFrame(this, Qt::Popup);
    panel->setObjectName(QStringLiteral("RememberServerPanel"));
    panel->setFrameShape(QFrame::Box);
    auto* prompt = new QLabel(panel);
    prompt->setObjectName(QStringLiteral("RememberServerPrompt"));
    auto* name = new QLineEdit(panel);
    name->setObjectName(QStringLiteral("SavedServerName"));
    name->setAccessibleName(tr("Name of the saved server"));
    name->setPlaceholderText(tr("name"));
    name->setMaxLength(60);
    auto* remember = new QPushButton(tr("Remember"), panel);
    remember->setObjectName(QStringLiteral("RememberServer"));
    remember->setAccessibleName(tr("Remember"));
    auto* watch = new QCheckBox(tr("Watch this server"), panel);
    watch->setObjectName(QStringLiteral("WatchRememberedServer"));
    watch->setAccessibleName(tr("Watch this server"));
    watch->setToolTip(tr("Poll it in the background, with the same automatic kicks, while Keldrin runs"));
    auto* hint = new QLabel(panel);
    hint->setObjectName(QStringLiteral("RememberServerHint"));
    hint->setAccessibleName(tr("Saved server check"));
    hint->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(name);
    row->addWidget(remember);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(prompt);
    column->addLayout(row);
    column->addWidget(watch);
    column->addWidget(hint);
    panel->setFixedWidth(300);
    connect(name, &QLineEdit::returnPressed, this, &Form1::rememberServer);
    connect(remember, &QPushButton::clicked, this, &Form1::rememberServer);
    m_rememberPanel = panel;
}

void Form1::loadSavedServers()
{
    m_savedServers.load(settingsReadPath(QLatin1String(SavedServers::kFileName)));
    watchSavedServers();
}

void Form1::savedServersChanged()
{
    // The list and its watch marks are written at once: a crash must not lose what the user set.
    if (!m_savedServers.saveFile(savedServersFilePath()))
        logServers(tr("%1 could not be saved now; it is tried again when Keldrin closes")
                       .arg(QLatin1String(SavedServers::kFileName)));
    storeSavedServerPasswords();
    watchSavedServers();
}

void Form1::storeSavedServerPasswords()
{
    // Right after the file, so that a server's address and its password change together. While the
    // store's answers are awaited it may be locked, its unlock prompt open: a write would fail then
    // and keep every later one from being tried. The passwords go once it has answered.
    if (!passwordsPending())
        m_savedServers.storePasswords(*m_credentials);
}

void Form1::startSavedServerReads()
{
    // Asked with the window's own passwords: all wait for the same unlock of the store.
    for (const SavedServer& server : m_savedServers.servers()) {
        if (!server.awaited)
            continue;
        m_credentials->readLater(SavedServers::credentialKey(server.name),
                                 [window = QPointer<Form1>(this),
                                  name = server.name](const std::optional<QString>& value, const QString& error) {
                                     if (window)
                                         window->savedServerAnswered(name, value, error);
                                 });
    }
}

void Form1::savedServerAnswered(const QString& name, const std::optional<QString>& value, const QString& error)
{
    if (m_unloaded)
        return;
    m_savedServers.answer(name, value, error);
    storeSavedServerPasswords();
    // Chosen while its password was on its way: the box takes it now, unless the user typed meanwhile,
    // a password or another server's address: a Go waiting for it would send it there.
    const SavedServer* server = m_savedServers.find(name);
    if (m_passwordFromServer == name && server && server->password && ui->Rconpassword->text().isEmpty()
        && !ui->Rconpassword->isModified() && sameServer(ui->Server->text(), server->address))
        ui->Rconpassword->setText(*server->password);
    showTakeOvers();
    // A watched server starts once its password is known.
    watchSavedServers();
    runWaitingActions();
}

bool Form1::chooseSavedServer(const QString& name)
{
    const SavedServer* chosen = m_savedServers.find(name);
    if (!chosen)
        return false;
    ui->Server->setText(chosen->address);
    // Empty while its password is not known: the one in the box belongs to another server.
    ui->Rconpassword->setText(chosen->password.value_or(QString()));
    m_passwordFromServer = name;
    return true;
}

void Form1::SavedServers_Click()
{
    showServersMenu();
}

void Form1::showServersMenu()
{
    QMenu* menu = m_serversMenu;
    menu->clear();
    // clear() leaves the submenu of the last opening behind.
    qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    const QList<SavedServer>& servers = m_savedServers.servers();
    if (servers.isEmpty())
        menu->addAction(tr("No saved servers yet"))->setEnabled(false);
    for (const SavedServer& server : servers) {
        QAction* use = menu->addAction(QStringLiteral("%1  (%2)").arg(server.name, server.address));
        const QString name = server.name;
        // Fills the boxes only: Go connects, as it always does.
        connect(use, &QAction::triggered, this, [this, name] { chooseSavedServer(name); });
    }
    if (!m_storeProblemSaid && !m_savedServers.storeError().isEmpty()) {
        menu->addAction(tr("Passwords are not saved: the credential store cannot be reached"))->setEnabled(false);
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Remember this server...")), &QAction::triggered, this, &Form1::showRememberPanel);
    QMenu* forget = menu->addMenu(tr("Forget"));
    forget->setEnabled(!servers.isEmpty());
    for (const SavedServer& server : servers) {
        const QString name = server.name;
        connect(forget->addAction(server.name), &QAction::triggered, this, [this, name] {
            m_savedServers.forget(name);
            savedServersChanged();
        });
    }
    // popup(), not exec(): no event loop of the menu's own inside the click.
    menu->popup(ui->SavedServers->mapToGlobal(QPoint(0, ui->SavedServers->height())));
}

void Form1::showRememberPanel()
{
    m_serversMenu->hide();
    auto* prompt = m_rememberPanel->findChild<QLabel*>(QStringLiteral("RememberServerPrompt"));
    auto* name = m_rememberPanel->findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
    prompt->setText(tr("Remember %1 as:").arg(ui->Server->text().trimmed()));
    m_rememberPanel->findChild<QLabel*>(QStringLiteral("RememberServerHint"))->clear();
    m_rememberPanel->findChild<QCheckBox*>(QStringLiteral("WatchRememberedServer"))->setChecked(true);
    name->clear();
    m_rememberPanel->adjustSize();
    m_rememberPanel->move(ui->Server->mapToGlobal(QPoint(0, ui->Server->height())));
    m_rememberPanel->show();
    name->setFocus();
}

QString Form1::savedNameOf(const QString& address) const
{
    for (const SavedServer& server : m_savedServers.servers()) {
        if (sameServer(server.address, address))
            return server.name;
    }
    // A name and the address it was looked up to, once a session has aimed at it.
    const ServerSession* session = m_watch->sessionFor(address);
    return session && session->watched() ? session->name() : QString();
}

void Form1::rememberServer()
{
    auto* name = m_rememberPanel->findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
    auto* hint = m_rememberPanel->findChild<QLabel*>(QStringLiteral("RememberServerHint"));
    const bool watch = m_rememberPanel->findChild<QCheckBox*>(QStringLiteral("WatchRememberedServer"))->isChecked();
    // One server under two names would be polled twice: every automatic kick and every line sent to
    // all would run twice there.
    if (const QString saved = savedNameOf(ui->Server->text());
        !saved.isEmpty() && !name->text().trimmed().isEmpty() && saved != name->text().trimmed()) {
        hint->setText(tr("This server is saved already, as %1.").arg(saved));
        return;
    }
    switch (m_savedServers.remember(name->text(), ui->Server->text(), ui->Rconpassword->text(), watch)) {
    case SavedServers::Refusal::NoName:
        hint->setText(tr("Type a name first."));
        return;
    case SavedServers::Refusal::NoAddress:
        hint->setText(tr("The server box holds no host:port."));
        return;
    case SavedServers::Refusal::NameInOtherCase:
        hint->setText(tr("%1 is saved already: a name may not differ from another in letter case alone.")
                          .arg(m_savedServers.clashingName(name->text())));
        return;
    case SavedServers::Refusal::None:
        break;
    }
    savedServersChanged();
    if (!m_storeProblemSaid && !m_savedServers.storeError().isEmpty()) {
        m_storeProblemSaid = true;
        hint->setText(tr("Remembered, but without its password: the credential store cannot be reached (%1).")
                          .arg(m_savedServers.storeError()));
        return;
    }
    m_rememberPanel->hide();
}

} // namespace keldrin
