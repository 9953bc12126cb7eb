// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace keldrin {

/// FF FF FF FF 02 "rcon ": the first ten bytes of every request.
QByteArray rconPrefix();

/// One request datagram: prefix, the password in double quotes, a blank, the command exactly as
/// queued; no terminator. The prefix goes out as it is; only the password and the command are text,
/// which becomes bytes in the 8-bit code page, one byte per character.
QByteArray buildRconDatagram(const QByteArray& prefix, const QString& password, const QString& command);

/// Go's reading of the Server box: host before the first ':' and port between the first and the
/// second; later pieces ignored, nothing trimmed. ok is false when there is no second piece.
struct ServerAddress
{
    QString host;
    QString port;
    bool ok = false;
};
ServerAddress splitServerAddress(const QString& serverText);

/// The port text as a usable UDP port (1..65535), or 0 when the socket cannot use it.
quint16 parsePort(const QString& portText);

/// True when two server texts aim at the same host and port (host letter case and blanks aside);
/// false when either has no usable host and port.
bool sameServer(const QString& a, const QString& b);

} // namespace keldrin
