// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the desktop tests share: plain X windows made on the test's own connection and activated
// through the window manager, and keys pressed from outside, both with xdotool as a user's desktop
// would deliver them.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace keldrin::test {

/// Why the desktop tests cannot run here, or nullptr when they can.
inline const char* desktopMissing()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "needs an X display (run inside scripts/with-desktop)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return "needs xdotool";
    return nullptr;
}

inline bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

/// A mapped window titled latin1Title (WM_NAME) and, when given, utf8Title (_NET_WM_NAME).
inline Window makeStandIn(Display* dpy, const QByteArray& latin1Title, const QByteArray& utf8Title = {})
{
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(dpy, w, latin1Title.constData());
    if (!utf8Title.isEmpty()) {
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8Title.constData()),
                        int(utf8Title.size()));
    }
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

/// Brings w to front through the window manager and waits until it is active.
inline bool activate(Window w)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w)});
}

} // namespace keldrin::test
