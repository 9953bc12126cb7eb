// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace keldrin {

/// The settings file's calls. On Windows they are the system's private-profile calls; elsewhere a
/// reader and writer of our own that give the same answers on an existing file: CRLF, LF or lone CR
/// lines, 8-bit text in the code page, section and key names matched without regard to ASCII case,
/// blanks around keys and values dropped, one pair of surrounding quotes removed, every other line
/// kept byte for byte.
namespace PrivateProfile {

/// Longest value that arrives from a read: the call's buffer holds 128 characters with the NUL.
inline constexpr int kMaxValueLength = 127;

/// The value of key in section, cut to kMaxValueLength characters; defaultValue when the file,
/// the section or the key is missing. An existing key with an empty value gives the empty text.
QString getString(const QString& section, const QString& key, const QString& defaultValue, const QString& path);

/// Stores value under key in section, creating the file, the section and the key as needed. The
/// file is replaced as a whole (written beside it, then moved into place), so a failed write leaves
/// the previous file intact; it is not touched when the key already holds value. Line breaks in value
/// are dropped: they would end the line and smuggle in further keys. False when the file could not be
/// written.
bool writeString(const QString& section, const QString& key, const QString& value, const QString& path);

/// One key and the value to store under it.
using KeyValue = std::pair<QString, QString>;

/// Stores every pair as writeString() would, in one replacement of the file: a program killed while
/// saving leaves the previous file or the new one, never one with only some keys changed. The file
/// is not touched when every key already holds its value. Where the system's own calls are used, each
/// key is its own write.
bool writeStrings(const QString& section, const QList<KeyValue>& values, const QString& path);

/// True when the file exists but cannot be read whole (held open by another program, no permission):
/// its values are unknown, so it must not be written.
bool unreadable(const QString& path);

#ifndef Q_OS_WIN
/// Our own reader on a file's bytes: the value getString() gives, or nothing when the section or the
/// key is missing.
std::optional<QString> findString(const QByteArray& data, const QString& section, const QString& key);

/// Our own writer on a file's bytes: the bytes writeStrings() stores, or nothing when every key
/// already holds its value and the file is left alone.
std::optional<QByteArray> withStrings(const QByteArray& data, const QString& section, const QList<KeyValue>& values);
#endif

} // namespace PrivateProfile

/// Reads key from section of the settings file. A missing key or an empty value writes defaultValue
/// under the key and returns it.
QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue, const QString& path);

/// Writes value under key in section of the settings file. False when the file could not be written.
bool WriteSetting(const QString& section, const QString& key, const QString& value, const QString& path);

/// Writes every pair in section of the settings file at once. False when the file could not be written.
bool WriteSettings(const QString& section, const QList<PrivateProfile::KeyValue>& values, const QString& path);

} // namespace keldrin
