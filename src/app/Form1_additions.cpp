// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "settings/FolderCredentialStore.h"

#include <QFileInfo>

namespace keldrin {

void Form1::setupAdditions()
{
    setupLinkState();
    setupHistory();
    setupSavedServers();
    setupWatch();
    setupBanEntry();
    setupCopy();
    connect(ui->TeamDatabase, &QPushButton::clicked, this, &Form1::TeamDatabase_Click);
}

void Form1::loadAdditions()
{
    // Files that cannot be read are kept as the list files are: left alone at the end of the run.
    for (int box = 0; box < 2; ++box) {
        const QString file = QFileInfo(historyFilePath(box)).fileName();
        bool unreadable = false;
        m_history[box].setLines(loadHistory(settingsReadPath(file), &unreadable));
        if (unreadable)
            m_unreadableFiles << file;
    }
    loadSavedServers();
    if (m_savedServers.fileUnreadable())
        m_unreadableFiles << QLatin1String(SavedServers::kFileName);
}

QStringList Form1::saveAdditions(QStringList& notSaved)
{
    for (int box = 0; box < 2; ++box) {
        const QString file = QFileInfo(historyFilePath(box)).fileName();
        if (!m_unreadableFiles.contains(file) && !saveHistory(historyFilePath(box), m_history[box]))
            notSaved << file;
    }
    QStringList passwordsNotSaved;
    if (!m_savedServers.save(savedServersFilePath(), *m_credentials, &passwordsNotSaved))
        notSaved << QLatin1String(SavedServers::kFileName);
    return passwordsNotSaved;
}

} // namespace keldrin
