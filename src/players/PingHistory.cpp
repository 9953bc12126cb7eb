#include "PingHistory.h"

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
qsizetype lastDigitIndex(const QString& history, int n)
{
    if (n < 0)
        return -1;
    const qsizetype start = entryOffset(n);
    const QString head = kMarker + QString::number(n) + QStringLiteral("|00");
    const qsizetype digit = start + head.size();
    if (digit >= history.size() || QStringView(history).mid(start, head.size()) != head)
        return -1;
    return digit;
}
} // namespace

QString build(qint16 slotCount)
{
    QString history;
    if (slotCount <= 0)
        return history;
    history.reserve(entryOffset(slotCount));
    for (int n = 0; n < slotCount; ++n) {
        history += kMarker;
        history += QString::number(n);
        history += QLatin1String("|000");
    }
    return history;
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
    const qsizetype i = lastDigitIndex(pingHistory, slot);
    if (i >= 0)
        pingHistory[i] = u'0';
    pingKickFlag = 0;
}

} // namespace keldrin::PingHistory
