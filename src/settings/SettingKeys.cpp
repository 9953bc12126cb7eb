#include "SettingKeys.h"

#include <QDir>
#include <QTemporaryFile>

namespace keldrin {

std::optional<int> settingNumber(const QString& text)
{
    bool ok = false;
    const short n = text.trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

bool folderIsWritable(const QString& folder)
{
    // Permission bits do not tell the whole story (read-only mounts, ACLs): try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".keldrin-probe-XXXXXX")));
    return probe.open();
}

QString chooseSettingsFolder(const QString& programFolder, const QString& userConfigFolder)
{
    if (folderIsWritable(programFolder) || userConfigFolder.isEmpty())
        return programFolder;
    if (QDir().mkpath(userConfigFolder) && folderIsWritable(userConfigFolder))
        return userConfigFolder;
    return programFolder;
}

} // namespace keldrin
