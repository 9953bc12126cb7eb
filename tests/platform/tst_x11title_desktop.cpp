// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11/X11WindowTitle.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// After Qt: Xlib's macros (Bool, Status) break Qt's headers.
#include "X11StandIn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace keldrin;
using test::activate;
using test::makeStandIn;

// Plain X windows made by the test on its own connection, activated through the window manager.
class TestX11Title : public QObject
{
    Q_OBJECT

    Display* dpy = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        if (const char* why = test::desktopMissing())
            QSKIP(why);
        dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
    }
    void cleanupTestCase()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }

    void theUtf8NameWins()
    {
        X11WindowTitle title;
        const Window w = makeStandIn(dpy, "Zoe", "Zo\xC3\xAB \xE2\x9C\x93");
        QVERIFY(activate(w));
        QTRY_COMPARE(title.foregroundTitle(), QStringLiteral("Zo\u00EB \u2713"));
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
    }

    // Without a window manager nobody announces the active window: the focus, here an unnamed child,
    // leads up to the named window. (Under a window manager the announced window gives the same.)
    void focusLeadsToTheNamedParent()
    {
        const Window top = makeStandIn(dpy, "Focus owner");
        const Window child = XCreateSimpleWindow(dpy, top, 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(dpy, child);
        XSync(dpy, False);
        if (!activate(top)) {
            // No window manager to ask: give the focus directly once the window is viewable.
            QTRY_VERIFY([&] {
                XWindowAttributes a;
                return XGetWindowAttributes(dpy, child, &a) && a.map_state == IsViewable;
            }());
        }
        XSetInputFocus(dpy, child, RevertToParent, CurrentTime);
        XSync(dpy, False);
        X11WindowTitle title;
        QTRY_COMPARE(title.foregroundTitle(), QStringLiteral("Focus owner"));
        XDestroyWindow(dpy, top);
        XSync(dpy, False);
    }
};

QTEST_GUILESS_MAIN(TestX11Title)
#include "tst_x11title_desktop.moc"
