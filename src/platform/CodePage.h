// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace keldrin {

/// The 8-bit code page in which text crosses the socket and the settings and list files.
/// On Windows it is the system's ANSI code page; elsewhere Windows-1252, with the five bytes that
/// Windows-1252 leaves undefined mapped to U+0081, U+008D, U+008F, U+0090 and U+009D, so that every
/// byte value survives a round trip. One byte per character both ways.
namespace CodePage {

QString toUnicode(const QByteArray& bytes);
QByteArray fromUnicode(const QString& text);

} // namespace CodePage
} // namespace keldrin
