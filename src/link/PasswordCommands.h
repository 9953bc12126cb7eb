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

/// True when a command line, run by the server, would act on one player that it names by slot or by
/// name (clientkick, kick, kicknum, kickr, banuser, banclient, dumpuser, tell). Sent to several
/// servers, such a line would reach whoever holds that slot or name on each. The line is read as
/// carriesPassword() reads it.
bool namesPlayer(const QString& commandLine);

} // namespace keldrin
