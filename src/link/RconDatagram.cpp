#include "RconDatagram.h"

#include "platform/CodePage.h"

#include <QStringList>

namespace keldrin {

QString rconPrefix()
{
    QString p(4, QChar(0xFF));
    p += QChar(0x02);
    p += QStringLiteral("rcon ");
    return p;
}

QByteArray buildRconDatagram(const QString& prefix, const QString& password, const QString& command)
{
    return CodePage::fromUnicode(prefix + u'"' + password + u'"' + u' ' + command);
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

} // namespace keldrin
