// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string_view>

namespace keldrin {

/// Shows what an option on the command line asked for (the help, the version) or why the command
/// line is refused, where the person who typed it reads it: on the standard output, or the error
/// output for a refusal. A Windows program with a window has neither unless they are redirected:
/// it writes to the console of the command prompt that started it, and with none it shows a
/// message box captioned caption. text is UTF-8, its lines end in \n.
void showCommandLineText(std::string_view text, bool refusal, std::string_view caption);

} // namespace keldrin
