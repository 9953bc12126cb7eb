// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// kr3.ini may have been edited by hand or written by another program: any bytes must read, and a
// write must store exactly its key, keep every other line byte for byte and read back as written.
//
// Input: one byte choosing the section and key, the value up to the first NUL, then the file's bytes.
#include "settings/PrivateProfile.h"

#include "FuzzFiles.h"
#include "Oracle.h"
#include "platform/CodePage.h"

#include <cstdint>

using namespace keldrin;
using namespace keldrin::fuzz;

namespace {

// Lines cut the way every reader of such files does: CR LF, lone CR, lone LF. Views into the file's
// bytes, so that cutting them allocates nothing but the list.
struct Line
{
    QByteArrayView text;
    QByteArrayView end;
    bool operator==(const Line&) const = default;
};

ORACLE QList<Line> lines(const QByteArray& data)
{
    QList<Line> out;
    out.reserve(data.count('\r') + data.count('\n') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i) != '\r' && data.at(i) != '\n')
            continue;
        const qsizetype endLength = (data.at(i) == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ? 2 : 1;
        out.append({QByteArrayView(data).sliced(start, i - start), QByteArrayView(data).sliced(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < data.size())
        out.append({QByteArrayView(data).sliced(start), {}});
    return out;
}

// What a read gives for a stored value: blanks and tabs off both ends, one pair of quotes removed,
// at most 127 characters.
QString expectedRead(const QString& written)
{
    QString v = written;
    v.remove(u'\r').remove(u'\n');
    qsizetype from = 0;
    qsizetype to = v.size();
    while (from < to && (v.at(from) == u' ' || v.at(from) == u'\t'))
        ++from;
    while (to > from && (v.at(to - 1) == u' ' || v.at(to - 1) == u'\t'))
        --to;
    v = v.mid(from, to - from);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(PrivateProfile::kMaxValueLength);
}

// After one write, the old and the new file differ in one place: the key's line replaced, or new
// lines put in (the line before them may gain the line end it lacked). Nothing else moves.
ORACLE void checkOnlyTheKeyChanged(const QByteArray& before, const QByteArray& after)
{
    const QList<Line> a = lines(before);
    const QList<Line> b = lines(after);
    qsizetype front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front])
        ++front;
    qsizetype back = 0;
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    const qsizetype lostOld = a.size() - front - back;
    const qsizetype added = b.size() - front - back;
    if (lostOld > 1 || added > 3 || added < lostOld)
        fail("more than the key's line changed");
    if (lostOld == 1) {
        const Line& old = a[front];
        const Line& now = b[front];
        const bool replaced = old.end == now.end && old.text.contains('=') && now.text.contains('=')
            && old.text.first(old.text.indexOf('=')).trimmed() == now.text.first(now.text.indexOf('=')).trimmed();
        const bool ended = old.end.isEmpty() && old.text == now.text && now.end == "\r\n";
        if (!replaced && !ended)
            fail("a line other than the key's was changed");
    }
}

struct Choice
{
    const char* section;
    const char* key;
};

constexpr Choice kChoices[] = {
    {"Main", "Rconpassword"},   {"Main", "ServerIP"}, {"main", "SERVERPORT"}, {"Other", "Key"}, {"Main", "A"},
    {"Main", "key with blank"}, {"Sec tion", "x"},    {"Main", "\xE9t\xE9"},
};

// The same through a real file: every call on the file gives what its bytes gave in memory, and
// leaves the file as the bytes in memory were left.
void checkTheFile(const QByteArray& file, const QString& section, const QString& key, const QString& value,
                  const QByteArray& written, const QString& fallback, const QString& readValue,
                  const QByteArray& afterRead)
{
    static const QString path = scratchPath(QStringLiteral("kr3.ini"));
    writeRaw(path, file);
    for (const Choice& c : kChoices) {
        const QString s = CodePage::toUnicode(c.section);
        const QString k = CodePage::toUnicode(c.key);
        const QString unset = QStringLiteral("\x01");
        if (PrivateProfile::getString(s, k, unset, path) != PrivateProfile::findString(file, s, k).value_or(unset))
            fail("a read of the file differs from a read of its bytes");
    }
    if (readRaw(path) != file)
        fail("a read changed the file");
    if (!WriteSetting(section, key, value, path) || readRaw(path) != written)
        fail("a write to the file differs from a write to its bytes");
    if (!WriteSetting(section, key, value, path) || readRaw(path) != written)
        fail("writing the same value again changed the file");
    if (ReadSetting(section, key, fallback, path) != readValue || readRaw(path) != afterRead)
        fail("ReadSetting on the file differs from its bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const Choice& choice = kChoices[uint8_t(input.at(0)) % std::size(kChoices)];
    const QString section = CodePage::toUnicode(choice.section);
    const QString key = CodePage::toUnicode(choice.key);
    const qsizetype nul = input.indexOf('\0', 1);
    const QString value = CodePage::toUnicode(nul < 0 ? input.mid(1) : input.mid(1, nul - 1));
    const QByteArray file = nul < 0 ? QByteArray() : input.mid(nul + 1);

    // Reads of every key the choice table knows, present or not.
    for (const Choice& c : kChoices) {
        const auto read = PrivateProfile::findString(file, CodePage::toUnicode(c.section), CodePage::toUnicode(c.key));
        if (read && read->size() > PrivateProfile::kMaxValueLength)
            fail("a read returned more than 127 characters");
    }

    const QList<PrivateProfile::KeyValue> write {{key, value}};
    const QByteArray written = PrivateProfile::withStrings(file, section, write).value_or(file);
    checkOnlyTheKeyChanged(file, written);
    if (PrivateProfile::findString(written, section, key) != expectedRead(value))
        fail("the written value does not read back");
    if (PrivateProfile::withStrings(written, section, write).value_or(written) != written)
        fail("writing the same value again changed the file");

    // A key whose value is empty or missing is filled with the default: what ReadSetting does with
    // the file, on its bytes.
    const QString fallback = QStringLiteral("default value");
    const QString want = expectedRead(value).isEmpty() ? fallback : expectedRead(value);
    const bool empty = PrivateProfile::findString(written, section, key).value_or(QString()).isEmpty();
    const QByteArray afterRead
        = empty ? PrivateProfile::withStrings(written, section, {{key, fallback}}).value_or(written) : written;
    if (PrivateProfile::findString(afterRead, section, key) != want)
        fail("the default is not stored");

    if (throughAFile())
        checkTheFile(file, section, key, value, written, fallback, want, afterRead);
    return 0;
}
