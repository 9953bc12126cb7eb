// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusTable.h"

#include <QLocale>
#include <cmath>

namespace keldrin {

namespace {
struct Field
{
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
};

// Only the blank separates fields: a tab is part of a field.
constexpr char16_t kBlank = u' ';
} // namespace

qint32 fCount(QStringView sString, QStringView sDelim)
{
    if (sString.isEmpty())
        return -1;
    if (sDelim.isEmpty())
        return 0;
    qint32 count = 0;
    for (qsizetype at = sString.indexOf(sDelim); at >= 0; at = sString.indexOf(sDelim, at + sDelim.size()))
        ++count;
    return count;
}

std::optional<StatusLine> cutStatusLine(QStringView line)
{
    // Every row of every table is cut here: a field's end is found with Qt's scan for the blank, and
    // only the blanks between fields are stepped over one by one.
    const qsizetype n = line.size();
    const auto fieldEnd = [&line, n](qsizetype from) {
        const qsizetype blank = line.indexOf(kBlank, from);
        return blank < 0 ? n : blank;
    };

    // From the left: fields 1 to 3, and where field 4 begins.
    Field left[3];
    int found = 0;
    qsizetype i = 0;
    qsizetype restStart = -1;
    while (i < n) {
        while (i < n && line[i] == kBlank)
            ++i;
        if (i == n)
            break;
        if (found == 3) {
            restStart = i;
            break;
        }
        left[found].start = i;
        i = fieldEnd(i);
        left[found].end = i;
        ++found;
    }
    if (restStart < 0)
        return std::nullopt;

    // From the right: rate, qport, address, lastmsg; the name runs up to the end of the field before.
    // The blank before field 4 bounds every backward scan, so none passes restStart.
    Field right[4];
    qsizetype j = n;
    for (Field& f : right) {
        while (j > restStart && line[j - 1] == kBlank)
            --j;
        if (j == restStart)
            return std::nullopt;
        f.end = j;
        j = line.lastIndexOf(kBlank, j - 1) + 1;
        f.start = j;
    }
    while (j > restStart && line[j - 1] == kBlank)
        --j;

    StatusLine cut;
    cut.slotText = line.mid(left[0].start, left[0].end - left[0].start).toString();
    cut.ping = line.mid(left[2].start, left[2].end - left[2].start).toString();
    if (cut.ping == QLatin1String("CNCT"))
        cut.state = StatusLine::State::Connecting;
    else if (cut.ping == QLatin1String("ZMBI"))
        cut.state = StatusLine::State::Zombie;
    if (cut.state != StatusLine::State::Playing)
        cut.ping = QStringLiteral("999");
    cut.name = line.mid(restStart, j - restStart).toString();
    cut.address = line.mid(right[2].start, right[2].end - right[2].start).toString();
    cut.ip = addressIp(cut.address);
    return cut;
}

QString addressIp(QStringView address)
{
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        if (close > 0)
            return address.mid(1, close - 1).toString();
    }
    const qsizetype colon = address.indexOf(u':');
    return (colon < 0 ? address : address.left(colon)).toString();
}

std::optional<qint16> slotNumber(QStringView slotText)
{
    bool ok = false;
    const short slot = slotText.toShort(&ok);
    if (!ok)
        return std::nullopt;
    return qint16(slot);
}

std::optional<double> wholeNumber(const QString& text)
{
    // A ping is a few digits in every row of every table: read without the locale's parser.
    if (!text.isEmpty() && text.size() <= 9) {
        int value = 0;
        bool digits = true;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return double(value);
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::trunc(value);
}

std::optional<QString> statusMapName(QStringView text)
{
    static const QString kMap = QStringLiteral("map: ");
    const qsizetype at = text.indexOf(kMap);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + kMap.size();
    const qsizetype end = text.indexOf(QLatin1String("\r\n"), start);
    return text.mid(start, end < 0 ? -1 : end - start).toString();
}

} // namespace keldrin
