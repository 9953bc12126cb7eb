// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <array>
#include <optional>

namespace keldrin {

/// What a key of the settings file feeds.
enum class SettingKind { Text, Password, CheckBox, ScrollBar };

struct SettingKey
{
    const char* name; // the key in the file and the control's name
    SettingKind kind;
};

/// The settings file, its one section and its twelve keys in the order they are read and written.
inline constexpr const char* kSettingsFileName = "kr3.ini";
inline constexpr const char* kSettingsSection = "Main";
inline constexpr std::array<SettingKey, 12> kSettingKeys {{
    {"Server", SettingKind::Text},
    {"RconPassword", SettingKind::Password},
    {"Password", SettingKind::Password},
    {"sv_privatePassword", SettingKind::Password},
    {"AmountPrivate", SettingKind::Text},
    {"Check1", SettingKind::CheckBox},
    {"VScroll1", SettingKind::ScrollBar},
    {"VScroll2", SettingKind::ScrollBar},
    {"VScroll3", SettingKind::ScrollBar},
    {"VScroll4", SettingKind::ScrollBar},
    {"MatchPassword", SettingKind::Password},
    {"Check2", SettingKind::CheckBox},
}};

/// The list files in the order they are read and written, each with the name of its list.
struct ListFileName
{
    const char* file;
    const char* list;
};
inline constexpr std::array<ListFileName, 5> kListFiles {{
    {"F1.txt", "F1"},
    {"F2.txt", "F2"},
    {"F3.txt", "F3"},
    {"MessageRotator.txt", "MessageRotator"},
    {"BAN.txt", "Bans"},
}};

/// A stored value read as a 16-bit whole number ("20", " 7 ", "-3"); nothing for an empty or
/// non-numeric text or one outside the 16-bit range.
std::optional<int> settingNumber(const QString& text);

/// The folder for the settings file and the list files: the program's folder when a file can be
/// created there, otherwise the per-user configuration folder (created if needed). When neither can
/// be written the program's folder is kept, and the failed saves are reported at shut-down.
QString chooseSettingsFolder(const QString& programFolder, const QString& userConfigFolder);

/// Where the settings file and the list files live. Each is saved in folder. It is read from folder
/// when it is there, otherwise from fallback: the program's folder when the per-user folder took its
/// place because the program's could not be written. Nothing in fallback is ever written.
struct SettingsFolders
{
    QString folder;
    QString fallback; // empty when folder is the program's own
};
SettingsFolders chooseSettingsFolders(const QString& programFolder, const QString& userConfigFolder);

/// The path a settings or list file is read from.
QString settingsReadPath(const SettingsFolders& folders, const QString& fileName);

/// True when a new file can be created in folder.
bool folderIsWritable(const QString& folder);

} // namespace keldrin
