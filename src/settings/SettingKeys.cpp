// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace keldrin {

// Reads stored numbers and picks the folders for the settings and list files. A folder counts as
// writable only when a temporary file could be created in it, and the choice made there decides
// later where each file is read from.
std::optional<int> settingNumber(const QString& text)
{
    bool ok = false;
    // toShort() clears ok for "40000", so a value out of range is refused, not wrapped.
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
    // Without a per-user folder there is nothing else to try, even when the program's folder
    // cannot be written.
    if (folderIsWritable(programFolder) || userConfigFolder.isEmpty())
        return programFolder;
    if (QDir().mkpath(userConfigFolder) && folderIsWritable(userConfigFolder))
        return userConfigFolder;
    return programFolder;
}

SettingsFolders chooseSettingsFolders(const QString& programFolder, const QString& userConfigFolder)
{
    const QString folder = chooseSettingsFolder(programFolder, userConfigFolder);
    return {folder, folder == programFolder ? QString() : programFolder};
}

QString settingsReadPath(const SettingsFolders& folders, const QString& fileName)
{
    const QString own = QDir(folders.folder).filePath(fileName);
    if (folders.fallback.isEmpty() || QFileInfo::exists(own))
        return own;
    return QDir(folders.fallback).filePath(fileName);
}

} // namespace keldrin
