#pragma once

#include <QByteArray>
#include <QList>

class QSaveFile;

namespace keldrin {

/// One line of an 8-bit text file with the line end it had.
struct TextLine
{
    QByteArray text;
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without a line end
};

/// Cuts data at CRLF, lone CR and lone LF. A final line end gives no empty line after it.
QList<TextLine> splitLines(const QByteArray& data);

/// Moves a written QSaveFile into place only when every byte reached the disk. QSaveFile::commit()
/// alone misses a write that fails while its buffer is flushed (a full disk, with a file smaller
/// than the buffer) and replaced the previous file with an empty one. False, and the previous file
/// untouched, on any failure.
bool commitWhole(QSaveFile& file);

} // namespace keldrin
