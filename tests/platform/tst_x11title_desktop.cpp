#include "platform/x11/X11WindowTitle.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace keldrin;

// Plain X windows made by the test on its own connection, activated through the window manager.
class TestX11Title : public QObject
{
    Q_OBJECT

    Display* dpy = nullptr;

    Window makeWindow(const QByteArray& latin1Title, const QByteArray& utf8Title = {})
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

    bool activate(Window w)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w)})
            == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run inside scripts/with-desktop)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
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
        const Window w = makeWindow("Zoe", "Zo\xC3\xAB \xE2\x9C\x93");
        QVERIFY(activate(w));
        QTRY_COMPARE(title.foregroundTitle(), QStringLiteral("Zo\u00EB \u2713"));
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
    }

    // Without a window manager nobody announces the active window: the focus, here an unnamed child,
    // leads up to the named window. (Under a window manager the announced window gives the same.)
    void focusLeadsToTheNamedParent()
    {
        const Window top = makeWindow("Focus owner");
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
