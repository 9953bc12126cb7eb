// The list files (bans, scripts, maps) are text a user may have edited or another program written:
// any bytes must load, and whatever was loaded must save and load back unchanged.
//
// Input: the file's bytes. The same bytes, cut at NUL, also serve as items to save, which may hold
// line breaks of their own.
#include "settings/ListFile.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace keldrin;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_listfile: invariant broken: %s\n", what);
    std::abort();
}

const QString& listPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("Banlist.txt"));
    return path;
}

void writeRaw(const QByteArray& bytes)
{
    QFile file(listPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the test file");
}

QByteArray readRaw()
{
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read the test file");
    return file.readAll();
}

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    writeRaw(bytes);
    const QStringList items = LoadList(listPath());
    for (const QString& item : items) {
        if (item.contains(u'\r') || item.contains(u'\n'))
            fail("an item holds a line break");
    }

    if (!SaveList(listPath(), items))
        fail("save failed");
    if (readRaw() != normalised(bytes))
        fail("saved file differs from the loaded one beyond its line ends");
    if (LoadList(listPath()) != items)
        fail("items do not load back as saved");

    // Items that carry line breaks of their own are saved as one line each, the breaks dropped.
    QStringList wild;
    for (const QByteArray& piece : bytes.split('\0'))
        wild << CodePage::toUnicode(piece);
    if (!SaveList(listPath(), wild))
        fail("save of raw items failed");
    QStringList expected = wild;
    for (QString& item : expected)
        item.remove(u'\r').remove(u'\n');
    if (LoadList(listPath()) != expected)
        fail("raw items do not load back one a line");
    return 0;
}
