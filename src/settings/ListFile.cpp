// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ListFile.h"

#include "TextLines.h"
#include "platform/CodePage.h"

#include <QStringDecoder>

namespace keldrin {

QStringList LoadList(const QString& path, bool* unreadable)
{
    bool notWhole = false;
    // A read error part-way keeps what arrived before it.
    const QByteArray data = readFileBytes(path, &notWhole);
    // Set on success as well as on failure, so a caller that passes a flag need not initialise it.
    if (unreadable)
        *unreadable = notWhole;
    return listItems(data);
}

bool SaveList(const QString& path, const QStringList& items)
{
    return saveWhole(path, listFileBytes(items));
}

QStringList listItems(const QByteArray& data)
{
    QStringList items;
    for (const TextLine& line : splitLines(data))
        items.append(CodePage::toUnicode(line.text));
    return items;
}

QByteArray listFileBytes(const QStringList& items)
{
    QByteArray bytes;
    for (QString item : items) {
        // A line break inside an item would split it in two at the next load. The loop variable is
        // a copy, so the caller's list keeps its text.
        item.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        bytes += CodePage::fromUnicode(item);
        // The last item gets its line end too; an empty list gives no bytes at all.
        bytes += "\r\n";
    }
    return bytes;
}

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
} // namespace

QStringList unicodeListItems(const QByteArray& data)
{
    if (!data.startsWith(kByteOrderMark))
        return listItems(data);
    const QByteArray text = data.mid(qsizetype(sizeof kByteOrderMark) - 1);
    // A line break is one byte that never occurs inside a longer UTF-8 sequence: the lines can be cut
    // as bytes. Stateless, a sequence cut short at a line's end counts as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QStringList items;
    for (const TextLine& line : splitLines(text)) {
        items.append(utf8(line.text));
        if (utf8.hasError())
            return listItems(text);
    }
    return items;
}

QByteArray unicodeListFileBytes(const QStringList& items)
{
    QByteArray bytes(kByteOrderMark);
    for (QString item : items) {
        item.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        bytes += item.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace keldrin
