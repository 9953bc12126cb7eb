// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateProfile.h"

#include "TextLines.h"
#include "platform/CodePage.h"

#ifdef Q_OS_WIN
#include <iterator>
#include <windows.h>
#else
#include <QList>
#include <optional>
#endif

namespace keldrin {

#ifndef Q_OS_WIN
namespace {

using Line = TextLine;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    }
    return true;
}

/// The name of a section header line ("[Name]", blanks allowed inside and around), or nothing.
std::optional<QByteArray> headerName(const QByteArray& line)
{
    const QByteArray t = trimBlanks(line);
    const qsizetype close = t.lastIndexOf(']');
    if (!t.startsWith('[') || close < 1)
        return std::nullopt;
    return trimBlanks(t.mid(1, close - 1));
}

struct KeyLine
{
    QByteArray key;
    QByteArray value; // trimmed, quotes still on
};

std::optional<KeyLine> keyLine(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine {trimBlanks(line.left(eq)), trimBlanks(line.mid(eq + 1))};
}

struct Location
{
    qsizetype header = -1; // the first header of the section, -1 when there is none
    qsizetype bodyEnd = -1; // one past the section's last line
    qsizetype key = -1; // the first line of the key inside the section, -1 when there is none
};

Location locate(const QList<Line>& lines, const QByteArray& section, const QByteArray& key)
{
    Location at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = headerName(lines.at(i).text);
        if (at.header >= 0) {
            if (name) {
                at.bodyEnd = i;
                return at;
            }
            const auto k = keyLine(lines.at(i).text);
            if (at.key < 0 && k && sameName(k->key, key))
                at.key = i;
        } else if (name && sameName(*name, section)) {
            at.header = i;
        }
    }
    at.bodyEnd = lines.size();
    return at;
}

QByteArray unquoted(const QByteArray& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

/// Where a new line goes so that it follows the last non-blank line of [from, to): blank lines stay
/// where they are, after it.
qsizetype afterLastNonBlank(const QList<Line>& lines, qsizetype from, qsizetype to)
{
    for (qsizetype i = to; i > from; --i) {
        if (!trimBlanks(lines.at(i - 1).text).isEmpty())
            return i;
    }
    return from;
}

void insertLines(QList<Line>& lines, qsizetype at, const QList<QByteArray>& texts)
{
    if (at > 0 && lines[at - 1].end.isEmpty())
        lines[at - 1].end = "\r\n";
    for (const QByteArray& t : texts)
        lines.insert(at++, Line {t, "\r\n"});
}

} // namespace

std::optional<QString> PrivateProfile::findString(const QByteArray& data, const QString& section, const QString& key)
{
    const QList<Line> lines = splitLines(data);
    const Location at = locate(lines, CodePage::fromUnicode(section), CodePage::fromUnicode(key));
    if (at.key < 0)
        return std::nullopt;
    const QByteArray value = unquoted(keyLine(lines.at(at.key).text)->value);
    return CodePage::toUnicode(value.left(kMaxValueLength));
}

std::optional<QByteArray> PrivateProfile::withStrings(const QByteArray& data, const QString& section,
                                                      const QList<KeyValue>& values)
{
    QList<Line> lines = splitLines(data);
    const QByteArray sectionBytes = CodePage::fromUnicode(section);
    bool changed = false;
    for (const auto& [key, value] : values) {
        QString oneLine = value;
        oneLine.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const QByteArray keyBytes = CodePage::fromUnicode(key);
        const QByteArray valueBytes = CodePage::fromUnicode(oneLine);
        const Location at = locate(lines, sectionBytes, keyBytes);
        if (at.key >= 0) {
            const KeyLine current = *keyLine(lines.at(at.key).text);
            if (current.value == valueBytes)
                continue;
            lines[at.key].text = current.key + '=' + valueBytes;
        } else if (at.header >= 0) {
            insertLines(lines, afterLastNonBlank(lines, at.header + 1, at.bodyEnd), {keyBytes + '=' + valueBytes});
        } else {
            insertLines(lines, afterLastNonBlank(lines, 0, lines.size()),
                        {'[' + sectionBytes + ']', keyBytes + '=' + valueBytes});
        }
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    QByteArray bytes;
    for (const Line& line : std::as_const(lines))
        bytes += line.text + line.end;
    return bytes;
}

QString PrivateProfile::getString(const QString& section, const QString& key, const QString& defaultValue,
                                  const QString& path)
{
    bool unreadable = false;
    const QByteArray data = readFileBytes(path, &unreadable);
    if (unreadable)
        return defaultValue;
    return findString(data, section, key).value_or(defaultValue);
}

bool PrivateProfile::writeString(const QString& section, const QString& key, const QString& value, const QString& path)
{
    return writeStrings(section, {KeyValue(key, value)}, path);
}

bool PrivateProfile::writeStrings(const QString& section, const QList<KeyValue>& values, const QString& path)
{
    bool unreadable = false;
    const QByteArray data = readFileBytes(path, &unreadable);
    if (unreadable)
        return false; // never replace a file that could not be read
    const std::optional<QByteArray> bytes = withStrings(data, section, values);
    return !bytes || saveWhole(path, *bytes);
}

#else

namespace {

// The wide-character calls, so that the path reaches the right file whatever characters the user's
// folder names hold (an ANSI path is a best-fit copy that can name another file). A file without a
// byte-order mark is still read and written as ANSI text by these calls, so the file's bytes are
// what the ANSI calls would give.
const wchar_t* wide(const QString& text)
{
    // Never a null pointer: for a value it would delete the key, for a default give garbage.
    return text.isEmpty() ? L"" : reinterpret_cast<const wchar_t*>(text.utf16());
}

} // namespace

QString PrivateProfile::getString(const QString& section, const QString& key, const QString& defaultValue,
                                  const QString& path)
{
    wchar_t buffer[kMaxValueLength + 1] = {};
    const DWORD n = GetPrivateProfileStringW(wide(section), wide(key), wide(defaultValue), buffer,
                                             DWORD(std::size(buffer)), wide(path));
    return QString::fromWCharArray(buffer, int(n));
}

bool PrivateProfile::writeString(const QString& section, const QString& key, const QString& value, const QString& path)
{
    QString oneLine = value;
    oneLine.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // Characters the ANSI code page lacks become what the code page makes of them, as the rest of
    // the program's text does, rather than whatever the system's own conversion picks.
    const QString stored = CodePage::toUnicode(CodePage::fromUnicode(oneLine));
    return WritePrivateProfileStringW(wide(section), wide(key), wide(stored), wide(path)) != 0;
}

bool PrivateProfile::writeStrings(const QString& section, const QList<KeyValue>& values, const QString& path)
{
    bool ok = true;
    for (const auto& [key, value] : values)
        ok = writeString(section, key, value, path) && ok;
    return ok;
}

#endif

bool PrivateProfile::unreadable(const QString& path)
{
    bool unreadable = false;
    readFileBytes(path, &unreadable);
    return unreadable;
}

QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue, const QString& path)
{
    const QString value = PrivateProfile::getString(section, key, QString(), path);
    if (value.isEmpty()) {
        WriteSetting(section, key, defaultValue, path);
        return defaultValue;
    }
    return value;
}

bool WriteSetting(const QString& section, const QString& key, const QString& value, const QString& path)
{
    return PrivateProfile::writeString(section, key, value, path);
}

bool WriteSettings(const QString& section, const QList<PrivateProfile::KeyValue>& values, const QString& path)
{
    return PrivateProfile::writeStrings(section, values, path);
}

} // namespace keldrin
