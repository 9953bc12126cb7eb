// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <optional>

namespace keldrin {

/// What in the environment decides which Qt platform plugin the program starts on under Linux.
struct DisplayEnvironment
{
    QByteArray qpaPlatform; // QT_QPA_PLATFORM: the user's choice of plugin
    QByteArray display; // DISPLAY: an X server, on a Wayland desktop the XWayland server
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray sessionType; // XDG_SESSION_TYPE

    static DisplayEnvironment current();
};

/// The Qt platform plugins to try in turn, as Qt's -platform takes them, or none to leave the choice
/// to Qt. On a Wayland desktop that also offers an X display: X11 first ("xcb;wayland"), unless the
/// user chose with QT_QPA_PLATFORM or with -platform on the command line (argv as main() got it).
std::optional<QByteArray> chooseQtPlatform(const DisplayEnvironment& env, int argc, const char* const* argv);

/// True where no X display is named at all: F1 to F4 and the game's window cannot be followed.
bool lacksXDisplay(const DisplayEnvironment& env);

} // namespace keldrin
