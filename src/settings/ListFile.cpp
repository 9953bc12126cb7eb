#include "ListFile.h"

#include "TextLines.h"
#include "platform/CodePage.h"

#include <QSaveFile>

namespace keldrin {

QStringList LoadList(const QString& path, bool* unreadable)
{
    QStringList items;
    bool notWhole = false;
    // A read error part-way keeps what arrived before it.
    const QByteArray data = readFileBytes(path, &notWhole);
    if (unreadable)
        *unreadable = notWhole;
    for (const TextLine& line : splitLines(data))
        items.append(CodePage::toUnicode(line.text));
    return items;
}

bool SaveList(const QString& path, const QStringList& items)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (QString item : items) {
        item.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        file.write(CodePage::fromUnicode(item));
        file.write("\r\n", 2);
    }
    return commitWhole(file);
}

} // namespace keldrin
