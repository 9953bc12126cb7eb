// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RconDatagram.h"

#include "platform/CodePage.h"

#include <QStringList>

namespace keldrin {

QByteArray rconPrefix()
{
    // Bytes, never text: in most ANSI code pages U+00FF has no byte 0xFF, and a prefix that went
    // through one would reach the server as "yyyy" or "????" and never be answered.
    return QByteArray("\xFF\xFF\xFF\xFF\x02rcon ", 10);
}

QByteArray buildRconDatagram(const QByteArray& prefix, const QString& password, const QString& command)
{
    return prefix + CodePage::fromUnicode(u'"' + password + u'"' + u' ' + command);
}

ServerAddress splitServerAddress(const QString& serverText)
{
    const QStringList pieces = serverText.split(u':');
    if (pieces.size() < 2)
        return {};
    return {pieces.at(0), pieces.at(1), true};
}

quint16 parsePort(const QString& portText)
{
    bool ok = false;
    const uint port = portText.toUInt(&ok, 10);
    if (!ok || port == 0 || port > 65535)
        return 0;
    return static_cast<quint16>(port);
}

bool sameServer(const QString& a, const QString& b)
{
    const ServerAddress first = splitServerAddress(a.trimmed());
    const ServerAddress second = splitServerAddress(b.trimmed());
    const quint16 port = parsePort(first.port.trimmed());
    return first.ok && second.ok && port != 0 && port == parsePort(second.port.trimmed())
        && !first.host.trimmed().isEmpty()
        && first.host.trimmed().compare(second.host.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace keldrin
