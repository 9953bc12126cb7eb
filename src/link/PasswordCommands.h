// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// True when a command line, run by the server, would set or show a password: a command that is
/// itself a password variable (rconpassword, password, sv_privatepassword, g_password), or set,
/// seta, sets or setu naming one. Such a line must not be written to a file or sent further.
///
/// Every command of the line is checked. The current server runs the line as one command; older
/// ones cut it at each semicolon outside double quotes and at line breaks; checking each piece
/// covers both. Words are cut as the server cuts them: at blanks and control characters, a text in
/// double quotes being one word without its quotes. Names are compared without regard to case.
bool carriesPassword(const QString& commandLine);

} // namespace keldrin
