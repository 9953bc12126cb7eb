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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = scratchPath(QStringLiteral("Banlist.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    writeRaw(path, bytes);
    const QStringList items = LoadList(path);
    for (const QString& item : items) {
        if (item.contains(u'\r') || item.contains(u'\n'))
            fail("an item holds a line break");
    }

    if (!SaveList(path, items))
        fail("save failed");
    if (readRaw(path) != normalised(bytes))
        fail("saved file differs from the loaded one beyond its line ends");
    if (LoadList(path) != items)
        fail("items do not load back as saved");

    // Items that carry line breaks of their own are saved as one line each, the breaks dropped.
    QStringList wild;
    for (const QByteArray& piece : bytes.split('\0'))
        wild << CodePage::toUnicode(piece);
    if (!SaveList(path, wild))
        fail("save of raw items failed");
    QStringList expected = wild;
    for (QString& item : expected)
        item.remove(u'\r').remove(u'\n');
    if (LoadList(path) != expected)
        fail("raw items do not load back one a line");
    return 0;
}
