// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldrin {

/// What to show instead of opening the window, and the exit code that follows.
struct CommandLineAnswer
{
    std::string text;
    bool refusal = false; // an unknown option or a stray argument: the text says why
    int exitCode = 0;
};

/// Reads the command line before Qt starts, so that --help, --version and a refusal need no display.
/// None when the window is to open: the line then holds nothing but Qt's own options (-platform,
/// -style, -display and the rest), which QApplication takes from it itself.
std::optional<CommandLineAnswer> answerCommandLine(int argc, const char* const* argv, std::string_view version);

} // namespace keldrin
