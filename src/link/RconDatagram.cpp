// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RconDatagram.h"

#include "platform/CodePage.h"

#include <QHostAddress>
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
    if (!first.ok || !second.ok || port == 0 || port != parsePort(second.port.trimmed()))
        return false;
    const QString hostA = first.host.trimmed();
    const QString hostB = second.host.trimmed();
    if (hostA.isEmpty())
        return false;
    if (hostA.compare(hostB, Qt::CaseInsensitive) == 0)
        return true;
    // Two spellings of one numeric address ("127.1" and "127.0.0.1", or an IPv6 address written
    // short and long) are one server; names are told apart only once they are looked up.
    const QHostAddress numericA(hostA);
    const QHostAddress numericB(hostB);
    return !numericA.isNull() && numericA.isEqual(numericB, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace keldrin
