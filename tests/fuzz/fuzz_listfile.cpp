// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The list files (bans, scripts, maps) are text a user may have edited or another program written:
// any bytes must load, and whatever was loaded must save and load back unchanged.
//
// Input: the file's bytes. The same bytes, cut at NUL, also serve as items to save, which may hold
// line breaks of their own.
#include "settings/ListFile.h"

#include "FuzzFiles.h"
#include "platform/CodePage.h"

#include <cstdint>

using namespace keldrin;
using namespace keldrin::fuzz;

namespace {

// The file as our writer lays it out: every line end CR LF, the last line ended too.
QByteArray normalised(QByteArray bytes)
{
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes.replace("\n", "\r\n");
}

// The same through a real file: LoadList and SaveList give what the bytes in memory gave.
void checkTheFile(const QByteArray& bytes, const QStringList& items, const QByteArray& saved, const QStringList& wild,
                  const QStringList& wildLoaded)
{
    static const QString path = scratchPath(QStringLiteral("Banlist.txt"));
    writeRaw(path, bytes);
    bool unreadable = true;
    if (LoadList(path, &unreadable) != items || unreadable)
        fail("the file loads other items than its bytes");
    if (!SaveList(path, items))
        fail("save failed");
    if (readRaw(path) != saved)
        fail("the saved file differs from the bytes saved in memory");
    if (LoadList(path) != items)
        fail("items do not load back from the file as saved");
    if (!SaveList(path, wild) || LoadList(path) != wildLoaded)
        fail("raw items do not load back from the file as from memory");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QStringList items = listItems(bytes);
    for (const QString& item : items) {
        if (item.contains(u'\r') || item.contains(u'\n'))
            fail("an item holds a line break");
    }

    const QByteArray saved = listFileBytes(items);
    if (saved != normalised(bytes))
        fail("saved file differs from the loaded one beyond its line ends");
    if (listItems(saved) != items)
        fail("items do not load back as saved");

    // Items that carry line breaks of their own are saved as one line each, the breaks dropped.
    QStringList wild;
    for (const QByteArray& piece : bytes.split('\0'))
        wild << CodePage::toUnicode(piece);
    QStringList expected = wild;
    for (QString& item : expected)
        item.remove(u'\r').remove(u'\n');
    const QStringList wildLoaded = listItems(listFileBytes(wild));
    if (wildLoaded != expected)
        fail("raw items do not load back one a line");

    if (throughAFile())
        checkTheFile(bytes, items, saved, wild, wildLoaded);
    return 0;
}
