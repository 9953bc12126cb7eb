// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace keldrin {

/// The items of a list file, one a line, in file order; empty when the file cannot be read. A line
/// ends at CRLF, a lone CR or a lone LF (items are single-line texts, so an LF never belongs to one);
/// a last line without a line end is an item, a final line end gives no empty item after it.
/// unreadable, when given, is set when the file exists but could not be read whole (held open by
/// another program, no permission, a read error part-way); such a file must not be replaced.
QStringList LoadList(const QString& path, bool* unreadable = nullptr);

/// Writes items one a line, each ended by CRLF, in the code page; no items give an empty file. The
/// file is written beside the old one and moved into place, so a failed write leaves the old file
/// whole. Line breaks inside an item are dropped so that it stays one item. False on failure.
bool SaveList(const QString& path, const QStringList& items);

/// The items a list file's bytes hold: what LoadList() gives for a file of those bytes.
QStringList listItems(const QByteArray& data);

/// The bytes SaveList() writes for items.
QByteArray listFileBytes(const QStringList& items);

/// The items of a list file that may hold any letter: UTF-8 when the file starts with a byte-order
/// mark, which is no part of the first item; in the code page otherwise, as list files are. A file
/// with the mark whose bytes are no UTF-8 after all (edited in the code page, say) is read in the
/// code page, without the mark: the code page gives every byte a letter of its own, so two lines
/// never come out as one text.
QStringList unicodeListItems(const QByteArray& data);

/// The bytes of items as unicodeListItems() reads them back: a byte-order mark, then the items in
/// UTF-8, each ended by CRLF. Line breaks inside an item are dropped so that it stays one item.
QByteArray unicodeListFileBytes(const QStringList& items);

} // namespace keldrin
