// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>

class QSaveFile;
class QString;

namespace keldrin {

/// One line of an 8-bit text file with the line end it had.
struct TextLine
{
    QByteArray text;
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without a line end
};

/// Cuts data at CRLF, lone CR and lone LF. A final line end gives no empty line after it.
QList<TextLine> splitLines(const QByteArray& data);

/// The bytes of the file at path; empty when it is missing. unreadable is set when the file exists
/// but could not be read whole (held open by another program, no permission, a read error part-way),
/// and what arrived before a read error is returned. Such a file must not be replaced: what it holds
/// never reached the program.
QByteArray readFileBytes(const QString& path, bool* unreadable);

/// Moves a written QSaveFile into place only when every byte reached the disk. QSaveFile::commit()
/// alone misses a write that fails while its buffer is flushed (a full disk, with a file smaller
/// than the buffer) and replaced the previous file with an empty one. False, and the previous file
/// untouched, on any failure.
bool commitWhole(QSaveFile& file);

/// Replaces the file at path by bytes through a QSaveFile and commitWhole(). A write larger than the
/// file's buffer goes to the disk at once and can stop short without an error: that fails too.
bool saveWhole(const QString& path, const QByteArray& bytes);

} // namespace keldrin
