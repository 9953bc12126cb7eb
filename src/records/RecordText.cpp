// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "records/RecordText.h"

#include <QHostAddress>

namespace keldrin {

namespace {
constexpr char16_t kReplacement = u'\uFFFD';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';
constexpr char16_t kEllipsis = u'\u2026';
constexpr int kTipNames = 10;

bool changesDirection(char16_t c)
{
    return c == u'\u061C' || c == u'\u200E' || c == u'\u200F' || (c >= u'\u202A' && c <= u'\u202E')
        || (c >= u'\u2066' && c <= u'\u2069');
}

QString oneLine(QString field)
{
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return field;
}
} // namespace

QString shownRecordText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u)); // the control pictures: NUL shows as U+2400
        else if (u == 0x7F)
            c = QChar(u'\u2421');
        else if ((u >= 0x80 && u <= 0x9F) || changesDirection(u) || u == 0x2028 || u == 0x2029)
            c = QChar(kReplacement);
    }
    return shown;
}

QString isolatedRecordText(const QString& text, int maxLength)
{
    QString shown = shownRecordText(text);
    if (shown.size() > maxLength)
        shown = shown.left(std::max(maxLength - 1, 0)) + QChar(kEllipsis);
    return QChar(kFirstStrongIsolate) + shown + QChar(kPopDirectionalIsolate);
}

QString banRangeOf(const QString& ip)
{
    QHostAddress address;
    if (!address.setAddress(ip))
        return {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        if (ip.count(u'.') != 3)
            return {};
        return ip.left(ip.lastIndexOf(u'.') + 1) + u'*';
    }
    // An IPv4 address written as IPv6 (::ffff:10.1.2.3): its first four groups are every such
    // address, and the ban list takes no range with a '.' after a ':'.
    if (ip.contains(u'.'))
        return {};
    // The ban list compares the text as the server writes it. Written in full, the first four groups
    // are the text up to the fourth ':'; where a "::" stands among them, the groups it leaves out
    // are zeros and the text up to it says the same of the network.
    qsizetype at = 0;
    for (int group = 0; group < 4; ++group) {
        const qsizetype colon = ip.indexOf(u':', at);
        if (colon < 0)
            return {};
        if (group < 3 && colon + 1 < ip.size() && ip.at(colon + 1) == u':')
            return ip.left(colon + 2) + u'*';
        at = colon + 1;
    }
    return ip.left(at) + u'*';
}

QString recordTime(const QDateTime& at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString recordLine(const PlayerRecord& record)
{
    return QStringList {oneLine(record.name),         oneLine(record.ip),          oneLine(record.server),
                        recordTime(record.firstSeen), recordTime(record.lastSeen), QString::number(record.tables)}
        .join(u'\t');
}

QStringList addressTipLines(const QString& note, const QStringList& otherNames)
{
    if (note.trimmed().isEmpty() && otherNames.isEmpty())
        return {};
    QStringList lines {QStringLiteral("Player records of this address:")};
    if (!note.trimmed().isEmpty())
        lines << QStringLiteral("Note: ") + isolatedRecordText(note, 200);
    if (!otherNames.isEmpty()) {
        QStringList names;
        for (const QString& name : otherNames.mid(0, kTipNames))
            names << isolatedRecordText(name);
        QString line = QStringLiteral("Also seen as: ") + names.join(QLatin1String(", "));
        if (otherNames.size() > kTipNames)
            line += QStringLiteral(" and %1 more").arg(otherNames.size() - kTipNames);
        lines << line;
    }
    return lines;
}

QString foundText(qint64 total, int shown)
{
    if (total == 0)
        return QStringLiteral("No player found");
    const QString found = total == 1 ? QStringLiteral("1 record found") : QStringLiteral("%1 records found").arg(total);
    if (shown < total)
        return found + QStringLiteral(", the newest %1 shown").arg(shown);
    return found;
}

} // namespace keldrin
