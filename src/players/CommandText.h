// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// A text from the server (a player's name) made safe to place inside a console command: every
/// double quote, semicolon, carriage return and line feed removed, everything else kept in order.
QString StripCommandChars(const QString& text);

/// The console command that broadcasts text as the administrator typed it: say, then the text in
/// double quotes.
QString sayCommand(const QString& text);

} // namespace keldrin
