// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateProfile.h"

#include "TextLines.h"
#include "platform/CodePage.h"

#ifdef Q_OS_WIN
#include <iterator>
#include <windows.h>
#else
#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <initializer_list>
#include <list>
#include <optional>
#endif

namespace keldrin {

#ifndef Q_OS_WIN
namespace {

// A line of the file as views: into the file's bytes, or into the texts a write made.
struct Line
{
    QByteArrayView text;
    QByteArrayView end; // "\r\n", "\n", "\r", or empty for a last line without a line end
};

// Calls f with each line, its text and its end as views, cut as splitLines() cuts them, until f
// returns false: the one place this file cuts lines, without a copy of any.
template <typename F>
void forEachLine(QByteArrayView data, F f)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const qsizetype endLength = (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ? 2 : 1;
        if (!f(Line {data.sliced(start, i - start), data.sliced(i, endLength)}))
            return;
        i += endLength - 1;
        start = i + 1;
    }
    if (start < data.size())
        f(Line {data.sliced(start), {}});
}

QList<Line> viewLines(QByteArrayView data)
{
    QList<Line> lines;
    lines.reserve(data.count('\r') + data.count('\n') + 1);
    forEachLine(data, [&lines](const Line& line) {
        lines.append(line);
        return true;
    });
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The helpers look at views into the file's bytes: a file is read whole for every key, and a copy of
// each line and of its pieces made every read allocate several times per line.
QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.sliced(from, to - from);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool sameName(QByteArrayView a, QByteArrayView b)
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
std::optional<QByteArrayView> headerName(QByteArrayView line)
{
    const QByteArrayView t = trimBlanks(line);
    const qsizetype close = t.lastIndexOf(']');
    if (!t.startsWith('[') || close < 1)
        return std::nullopt;
    return trimBlanks(t.sliced(1, close - 1));
}

struct KeyLine
{
    QByteArrayView key;
    QByteArrayView value; // trimmed, quotes still on
};

std::optional<KeyLine> keyLine(QByteArrayView line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine {trimBlanks(line.first(eq)), trimBlanks(line.sliced(eq + 1))};
}

struct Location
{
    qsizetype header = -1; // the first header of the section, -1 when there is none
    qsizetype bodyEnd = -1; // one past the section's last line
    qsizetype key = -1; // the first line of the key inside the section, -1 when there is none
};

Location locate(const QList<Line>& lines, QByteArrayView section, QByteArrayView key)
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

QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

qsizetype afterLastNonBlank(const QList<Line>& lines, qsizetype from, qsizetype to)
{
    for (qsizetype i = to; i > from; --i) {
        if (!trimBlanks(lines.at(i - 1).text).isEmpty())
            return i;
    }
    return from;
}

// The texts must outlive the lines.
void insertLines(QList<Line>& lines, qsizetype at, std::initializer_list<QByteArrayView> texts)
{
    if (at > 0 && lines[at - 1].end.isEmpty())
        lines[at - 1].end = "\r\n";
    for (const QByteArrayView t : texts)
        lines.insert(at++, Line {t, "\r\n"});
}

} // namespace

std::optional<QString> PrivateProfile::findString(const QByteArray& data, const QString& section, const QString& key)
{
    // What locate() finds, in one pass over the lines and without a list of them.
    const QByteArray sectionBytes = CodePage::fromUnicode(section);
    const QByteArray keyBytes = CodePage::fromUnicode(key);
    bool inSection = false;
    std::optional<QByteArrayView> value;
    forEachLine(data, [&](const Line& line) {
        const QByteArrayView text = line.text;
        const auto name = headerName(text);
        if (!inSection) {
            inSection = name && sameName(*name, sectionBytes);
            return true;
        }
        if (name)
            return false;
        const auto k = keyLine(text);
        if (k && sameName(k->key, keyBytes)) {
            value = unquoted(k->value);
            return false;
        }
        return true;
    });
    if (!value)
        return std::nullopt;
    return CodePage::toUnicode(value->first(std::min(value->size(), qsizetype(kMaxValueLength))).toByteArray());
}

std::optional<QByteArray> PrivateProfile::withStrings(const QByteArray& data, const QString& section,
                                                      const QList<KeyValue>& values)
{
    QList<Line> lines = viewLines(data);
    std::list<QByteArray> made; // the new lines' texts, which the lines look into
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
            lines[at.key].text = made.emplace_back(current.key.toByteArray() + '=' + valueBytes);
        } else if (at.header >= 0) {
            insertLines(lines, afterLastNonBlank(lines, at.header + 1, at.bodyEnd),
                        {made.emplace_back(keyBytes + '=' + valueBytes)});
        } else {
            const QByteArrayView header = made.emplace_back('[' + sectionBytes + ']');
            insertLines(lines, afterLastNonBlank(lines, 0, lines.size()),
                        {header, made.emplace_back(keyBytes + '=' + valueBytes)});
        }
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    qsizetype size = 0;
    for (const Line& line : std::as_const(lines))
        size += line.text.size() + line.end.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (const Line& line : std::as_const(lines))
        bytes.append(line.text).append(line.end);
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
