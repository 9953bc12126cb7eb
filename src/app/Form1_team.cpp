// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "TeamDatabaseWindow.h"
#include "records/TeamConnection.h"
#include "records/TeamDatabase.h"
#include "session/ServerWatch.h"
#include "settings/FolderCredentialStore.h"
#include "settings/SettingKeys.h"

#include <QDir>
#include <QPointer>

namespace keldrin {

namespace {
// How long the state line keeps saying that the team database is back.
constexpr int kBackWordsMs = 30000;
const QString kTeamLogName = QStringLiteral("team");
} // namespace

void Form1::setupTeam()
{
    m_teamTimer = new QTimer(this);
    m_teamTimer->setObjectName(QStringLiteral("TeamTimer"));
    m_teamTimer->setInterval(1000);
    connect(m_teamTimer, &QTimer::timeout, this, &Form1::teamTick);
    // Read only: a copy without a team database keeps its kr3.ini without the section.
    m_teamSettings = TeamSettings::load(settingsReadPath(QLatin1String(kSettingsFileName)));
    if (m_teamSettings.database.isEmpty())
        return;
    // Asked of the store with the other passwords, once the window shows; the last ban list read is
    // enforced meanwhile, and tables wait in the outbox.
    m_teamPasswordPending = true;
    applyTeam();
}

QString Form1::teamConnection() const
{
    return m_teamSettings.database;
}

QString Form1::teamAdmin() const
{
    return m_teamSettings.admin.isEmpty() ? TeamSettings::systemUserName() : m_teamSettings.admin;
}

void Form1::applyTeam()
{
    if (m_teamSettings.database.isEmpty()) {
        if (!m_team)
            return;
        m_watch->setTeam(nullptr);
        m_teamTimer->stop();
        delete std::exchange(m_team, nullptr);
        m_teamState = int(TeamDatabase::State::Off);
        m_teamWords.clear();
        showLinkState();
        return;
    }
    if (!m_team) {
        m_team = new TeamDatabase(this);
        connect(m_team, &TeamDatabase::stateChanged, this,
                [this](TeamDatabase::State state, const QString& problem) { teamStateChanged(int(state), problem); });
        if (!m_team->openLocal(QDir(m_settingsFolder).filePath(QLatin1String(TeamDatabase::kLocalFileName))))
            appendConsoleLine(m_team->localProblem());
        m_watch->setTeam(m_team);
    }
    m_team->setConnection(m_teamSettings.database, teamAdmin(), m_teamPassword);
    if (m_teamPasswordPending)
        return;
    m_teamTimer->start();
    teamTick();
}

void Form1::teamTick()
{
    if (m_team && !m_teamPasswordPending)
        m_team->tick(m_watch->now());
}

void Form1::teamStateChanged(int state, const QString& problem)
{
    // A retry passes through Connecting: what counts is whether it was unreachable before it is back.
    if (TeamDatabase::State(state) == TeamDatabase::State::Connecting)
        return;
    const auto before = TeamDatabase::State(std::exchange(m_teamState, state));
    const QString words = teamStateWords(before, TeamDatabase::State(state), problem);
    if (words.isEmpty())
        return;
    m_watch->note(kTeamLogName, words);
    m_teamWords = words;
    if (TeamDatabase::State(state) == TeamDatabase::State::Online) {
        QTimer::singleShot(kBackWordsMs, this, [this, words] {
            if (m_teamWords == words && m_teamState == int(TeamDatabase::State::Online)) {
                m_teamWords.clear();
                showLinkState();
            }
        });
    }
    showLinkState();
}

QString Form1::saveTeam(const QString& connection, const QString& admin, const QString& password, QString* notice)
{
    TeamSettings next {connection.trimmed(), admin.trimmed()};
    QString problem = next.problem();
    if (problem.isEmpty() && !next.database.isEmpty())
        problem = parseTeamConnection(next.database).problem;
    if (!problem.isEmpty())
        return problem;
    if (m_unreadableFiles.contains(QLatin1String(kSettingsFileName)))
        return tr("kr3.ini could not be read at start and is left as it is");
    if (!next.save(settingsFilePath()))
        return tr("kr3.ini could not be written in %1").arg(QDir::toNativeSeparators(m_settingsFolder));
    // An empty value removes the entry: a copy without a team database keeps no password for one.
    QString error;
    const QString stored = next.database.isEmpty() ? QString() : password;
    if (!m_credentials->write(QLatin1String(TeamSettings::kTeamPasswordKey), stored, &error) && notice)
        *notice = tr("The password could not be stored in the credential store (%1): it is kept until Keldrin "
                     "closes.")
                      .arg(error);
    m_teamSettings = next;
    m_teamPassword = stored;
    m_teamPasswordPending = false;
    applyTeam();
    return {};
}

void Form1::teamPasswordAnswered(const std::optional<QString>& value, const QString& error)
{
    // Saved from the window meanwhile: what was typed there wins.
    if (!m_teamPasswordPending)
        return;
    m_teamPasswordPending = false;
    m_teamPassword = value.value_or(QString());
    if (!error.isEmpty())
        m_watch->note(kTeamLogName,
                      tr("the team database's password could not be read from the credential store (%1)").arg(error));
    applyTeam();
    if (m_teamWindow)
        m_teamWindow->passwordKnown(m_teamPassword);
}

QStringList Form1::teamBanEntries() const
{
    QStringList entries;
    if (m_team) {
        for (const TeamBan& ban : m_team->bans())
            entries << ban.entry;
    }
    return entries;
}

bool Form1::shareBan(const QString& entry, QString* problem)
{
    if (!m_team || teamBanEntries().contains(entry, Qt::CaseInsensitive))
        return false;
    return m_team->addBan(entry, QString(), m_watch->now().toUTC(), problem);
}

void Form1::removeTeamBan(const QString& entry)
{
    if (m_team) {
        // Refused ones too: a ban of everyone that a member wrote is cleaned up from here.
        QStringList shared = teamBanEntries();
        for (const RefusedTeamBan& refused : m_team->refusedBans())
            shared << refused.ban.entry;
        for (const QString& one : std::as_const(shared)) {
            if (one.compare(entry, Qt::CaseInsensitive) == 0)
                m_team->removeBan(one);
        }
    }
    for (QListWidgetItem* item : ui->Bans->findItems(entry, Qt::MatchFixedString))
        delete ui->Bans->takeItem(ui->Bans->row(item));
}

void Form1::TeamDatabase_Click()
{
    if (!m_teamWindow)
        m_teamWindow = new TeamDatabaseWindow(*this, this);
    m_teamWindow->setWindowState(m_teamWindow->windowState() & ~Qt::WindowMinimized);
    m_teamWindow->show();
    m_teamWindow->raise();
    m_teamWindow->activateWindow();
}

TeamDatabaseWindow* Form1::teamWindow() const
{
    return m_teamWindow;
}

} // namespace keldrin
