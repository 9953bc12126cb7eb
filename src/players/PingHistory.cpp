// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PingHistory.h"

#include <limits>

namespace keldrin::PingHistory {

namespace {
const QString kMarker = QStringLiteral("\\\\\\ID");

int decimalDigits(int n)
{
    int digits = 1;
    for (int limit = 10; n >= limit && digits < 10; limit *= 10)
        ++digits;
    return digits;
}

// Where the entry of slot n starts (0-based). Entries have a fixed length for a given number of
// digits, so the offset follows from n without searching: 0-9 take 10 characters each, 10-99 take
// 11, 100-999 take 12, and so on. For slotCount 0 to 99 the count then sits exactly where the
// 1-based rule "8, 10n+8, 11n-1" puts it; beyond 99 the same arithmetic keeps counting correctly.
qsizetype entryOffset(int n)
{
    qsizetype offset = 0;
    int first = 0;
    for (int digits = 1, limit = 10;; ++digits, limit *= 10) {
        const int entryLength = kMarker.size() + digits + 4;
        if (n < limit)
            return offset + qsizetype(n - first) * entryLength;
        offset += qsizetype(limit - first) * entryLength;
        first = limit;
    }
}

// Index of the last count digit of slot n, when the history holds that slot's entry as written.
// Compared in place: this runs for every row of every status table.
qsizetype lastDigitIndex(const QString& history, int n)
{
    if (n < 0)
        return -1;
    char digits[10];
    int length = 0;
    for (int v = n; length == 0 || v > 0; v /= 10)
        digits[length++] = char('0' + v % 10);
    const qsizetype start = entryOffset(n);
    const qsizetype digit = start + kMarker.size() + length + 3;
    if (digit >= history.size())
        return -1;
    const QStringView text(history);
    if (text.sliced(start, kMarker.size()) != kMarker)
        return -1;
    qsizetype at = start + kMarker.size();
    while (length > 0) {
        if (text[at++] != QLatin1Char(digits[--length]))
            return -1;
    }
    return text.sliced(at, 3) == QLatin1String("|00") ? digit : -1;
}

// Written in place: one small string per slot number would cost more than the whole history.
QString written(int slotCount)
{
    QString history(entryOffset(slotCount), Qt::Uninitialized);
    QChar* out = history.data();
    for (int n = 0; n < slotCount; ++n) {
        for (const QChar c : kMarker)
            *out++ = c;
        char digits[10];
        int length = 0;
        for (int v = n; length == 0 || v > 0; v /= 10)
            digits[length++] = char('0' + v % 10);
        while (length > 0)
            *out++ = QLatin1Char(digits[--length]);
        for (const char c : {'|', '0', '0', '0'})
            *out++ = QLatin1Char(c);
    }
    return history;
}
} // namespace

QString build(qint16 slotCount)
{
    if (slotCount <= 0)
        return {};
    // A server may claim up to 32,767 slots, some 360,000 characters, at every sv_maxclients reply.
    // Every history of many slots is a beginning of the same text: written once, and shared by each
    // history until a strike changes that history's own copy.
    constexpr qint16 kWrittenEachTime = 128;
    if (slotCount <= kWrittenEachTime)
        return written(slotCount);
    static const QString all = written(std::numeric_limits<qint16>::max());
    return QString::fromRawData(all.constData(), entryOffset(slotCount));
}

QString PingCheck(const QString& pingHistory, qint16 IDNumber)
{
    if (IDNumber < 0)
        return {};
    const qsizetype countStart = entryOffset(IDNumber) + kMarker.size() + decimalDigits(IDNumber) + 1;
    return pingHistory.mid(countStart, 3);
}

void AddPingStrike(QString& pingHistory, qint16 slot, qint16& pingKickFlag)
{
    const qsizetype i = lastDigitIndex(pingHistory, slot);
    if (i < 0)
        return;
    const QChar d = pingHistory.at(i);
    if (d < u'0' || d > u'9')
        return;
    const int count = d.digitValue() + 1;
    if (count >= 4) {
        pingKickFlag = -1;
        pingHistory[i] = u'0';
    } else {
        pingHistory[i] = QChar(u'0' + count);
    }
}

void ClearPingStrikes(QString& pingHistory, qint16 slot, qint16& pingKickFlag)
{
    // Written only when it changes: a write makes the history its own copy, and one of many slots
    // shares its text until then.
    const qsizetype i = lastDigitIndex(pingHistory, slot);
    if (i >= 0 && pingHistory.at(i) != u'0')
        pingHistory[i] = u'0';
    pingKickFlag = 0;
}

} // namespace keldrin::PingHistory
