// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <utility>

namespace keldrin {

namespace {

// What QApplication takes off the command line itself in Qt 6 (QGuiApplication, QApplication and the
// X11 platform plugin), and whether a value follows as the next argument. Each works with one dash
// or two; -style and -stylesheet also take their value after '='.
constexpr std::pair<std::string_view, bool> kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowtitle", true},
    {"qwindowicon", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"testability", false},
};

constexpr std::string_view kUsage = "Usage: keldrin [OPTION]...\n";

// The text is assembled at compile time apart from the version: adjacent literals join into one,
// and the Q_OS_WIN branch supplies its last lines. Each branch has to end the statement with its
// own semicolon.
std::string help(std::string_view version)
{
    std::string text(kUsage);
    text += "Keldrin ";
    text += version;
    text += " administers game servers over their remote console (rcon): type the\n"
            "server's host:port and rcon password into the window and press Go.\n"
            "\n"
            "Options:\n"
            "  -h, --help       show this help and exit\n"
            "  -v, --version    show the version and the licence, and exit\n"
            "\n"
            "Qt's own options are understood too, among them -platform NAME, -style NAME,\n"
            "-display DISPLAY (X11) and -reverse.\n"
            "\n"
            "Settings are kept in kr3.ini and five list files (F1.txt, F2.txt, F3.txt,\n"
            "MessageRotator.txt, BAN.txt) beside the program when its folder can be written,\n"
#ifdef Q_OS_WIN
            "otherwise in %LOCALAPPDATA%\\Tolvane\\keldrin\\. Passwords are kept in the Windows\n"
            "Credential Manager, never in those files.\n";
#else
            "otherwise in ~/.config/Tolvane/keldrin/. Passwords are kept in the desktop's\n"
            "Secret Service keyring, never in those files. See keldrin(1) for more.\n";
#endif
    return text;
}

std::string version(std::string_view number)
{
    std::string text = "keldrin ";
    text += number;
    text += "\nLicence GPL-3.0-or-later: GNU GPL version 3 or later.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

// The values fill CommandLineAnswer by position (text, refusal, exitCode), so reordering its
// fields would change this line's meaning. Code 2 sets a refusal apart from help and version,
// which end with 0.
CommandLineAnswer refuse(const std::string& why)
{
    return {"keldrin: " + why + "\nTry 'keldrin --help' for more information.\n", true, 2};
}

} // namespace

// Arguments are judged from left to right and the first one that settles the matter wins: "--help
// --bogus" shows the help, "--bogus --help" is refused.
std::optional<CommandLineAnswer> answerCommandLine(int argc, const char* const* argv, std::string_view number)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return CommandLineAnswer {help(number), false, 0};
        if (arg == "-v" || arg == "--version")
            return CommandLineAnswer {version(number), false, 0};
        // The size test comes first so that an empty argument is refused without reading its first
        // character. A lone "-" is refused here too.
        if (arg.size() < 2 || arg[0] != '-')
            return refuse("unexpected argument '" + std::string(arg) + "'");
        // Strips one dash or two: "-style" and "--style" both give "style". A bare "--" loses only
        // one, leaving "-", which the table does not hold, so it is refused as unknown.
        std::string_view name = arg.substr(arg.size() > 2 && arg[1] == '-' ? 2 : 1);
        const auto equals = name.find('=');
        if (equals != std::string_view::npos) {
            name = name.substr(0, equals);
            // "-style=fusion" is complete in itself, so the next argument is examined as usual.
            // "-platform=xcb" is refused although "platform" is in the table, since only these two
            // names take '='.
            if (name == "style" || name == "stylesheet")
                continue;
            return refuse("unknown option '" + std::string(arg) + "'");
        }
        const auto qt = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                     [name](const auto& option) { return option.first == name; });
        if (qt == std::end(kQtOptions))
            return refuse("unknown option '" + std::string(arg) + "'");
        // Steps over the value unexamined, so in "-title --help" the second word is a title and no
        // request for help. The increment runs only for options that take a value; after
        // "-reverse" the next argument is still checked. With "-platform" last, i reaches argc and
        // the option is refused.
        if (qt->second && ++i >= argc)
            return refuse("option '" + std::string(arg) + "' needs a value");
    }
    return std::nullopt;
}

} // namespace keldrin
