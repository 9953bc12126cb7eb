#pragma once

#include <QByteArray>
#include <QList>

namespace keldrin {

/// One line of an 8-bit text file with the line end it had.
struct TextLine
{
    QByteArray text;
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without a line end
};

/// Cuts data at CRLF, lone CR and lone LF. A final line end gives no empty line after it.
QList<TextLine> splitLines(const QByteArray& data);

} // namespace keldrin
