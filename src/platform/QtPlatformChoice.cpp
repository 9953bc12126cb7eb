// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QtPlatformChoice.h"

#include <QtGlobal>
#include <string_view>

namespace keldrin {

DisplayEnvironment DisplayEnvironment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")};
}

std::optional<QByteArray> chooseQtPlatform(const DisplayEnvironment& env, int argc, const char* const* argv)
{
    // Qt takes an empty QT_QPA_PLATFORM for none at all.
    if (!env.qpaPlatform.isEmpty())
        return std::nullopt;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            return std::nullopt;
    }
    const bool wayland = !env.waylandDisplay.isEmpty() || env.sessionType == "wayland";
    // There Qt would start as a Wayland client. The game (a Wine game too) is an X11 client, and the
    // keys and the window in front are followed on the X display: with the window there as well, the
    // program is the X11 program it is on an X11 desktop. Elsewhere Qt's own choice already is X11,
    // or there is no X display to choose. Should the X display not answer, Wayland still opens it.
    if (wayland && !lacksXDisplay(env))
        return QByteArray("xcb;wayland");
    return std::nullopt;
}

bool lacksXDisplay(const DisplayEnvironment& env)
{
    return env.display.isEmpty();
}

} // namespace keldrin
