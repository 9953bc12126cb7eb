#include "Form1.h"

#include "platform/Platform.h"
#include "ui_Form1.h"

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
}

void Form1::loadAdditions()
{
    for (int box = 0; box < 2; ++box)
        m_history[box].setLines(loadHistory(settingsReadPath(QFileInfo(historyFilePath(box)).fileName())));
    loadSavedServers();
}

QStringList Form1::saveAdditions(QStringList& notSaved)
{
    for (int box = 0; box < 2; ++box) {
        if (!saveHistory(historyFilePath(box), m_history[box]))
            notSaved << QFileInfo(historyFilePath(box)).fileName();
    }
    QStringList passwordsNotSaved;
    if (!m_savedServers.save(savedServersFilePath(), m_platform.credentials(), &passwordsNotSaved))
        notSaved << QLatin1String(SavedServers::kFileName);
    return passwordsNotSaved;
}

} // namespace keldrin
