// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The key poll under a real X desktop: stopped while another window is in front, started by the
// event of the game's window coming to front (a stand-in window titled as the game), and a key
// held in the game still runs its script.
#include "Form1.h"
#include "MessageRecorder.h"
#include "automation/Hotkeys.h"
#include "link/SendQueue.h"
#include "platform/Platform.h"
#include "Form1Controls.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// After Qt: Xlib's macros (Bool, Status) break Qt's headers.
#include "X11StandIn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace keldrin;
using test::activate;
using test::makeStandIn;
using test::xdotool;

class TestHotkeyGate : public QObject
{
    Q_OBJECT

    Display* dpy = nullptr;
    keldrin::test::MessageRecorder messages;

    QList<unsigned long> atoms(Window w, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        QList<unsigned long> list;
        if (XGetWindowProperty(dpy, w, property, 0, 4096, False, XA_ATOM, &type, &format, &items, &remaining, &data)
                == Success
            && data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            list = QList<unsigned long>(values, values + items);
        }
        if (data)
            XFree(data);
        return list;
    }
    void rename(Window w, const QByteArray& title)
    {
        XStoreName(dpy, w, title.constData());
        XSync(dpy, False);
    }
    /// How long, running the event loop, until the poll is in state running; -1 when not within 2 s.
    static qint64 untilPoll(Form1& w, bool running)
    {
        QElapsedTimer took;
        took.start();
        return QTest::qWaitFor([&] { return w.keyStroke().isActive() == running; }, 2000) ? took.elapsed() : -1;
    }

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

    void pollFollowsTheWindowInFront()
    {
        const auto platform = createNativePlatform();
        QVERIFY(platform->hotkeysAvailable());
        QTemporaryDir dir;
        const Window other = makeStandIn(dpy, "Terminal");
        QVERIFY(activate(other));
        Form1 w(*platform, dir.path());
        QVERIFY2(!w.keyStroke().isActive(), "polls with another window in front");
        w.controls().F1->addItem(QStringLiteral("say from the game"));

        const Window game = makeStandIn(dpy, kGameWindowTitle.toLatin1());
        QVERIFY(activate(game));
        // The active-window event is waiting on the connection: the first turn of the event loop takes it.
        QCoreApplication::processEvents();
        QVERIFY2(w.keyStroke().isActive(), "the game came to front and the poll did not start at once");

        // A key held in the game: its script runs within a tick or two.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F1")}));
        QTRY_COMPARE_WITH_TIMEOUT(w.queue().entries(), QStringList {QStringLiteral("say from the game")}, 1000);
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("F1")}));

        // A title change of the window in front counts both ways.
        rename(game, "Medal of Honor Allied Assault - paused");
        QVERIFY2(untilPoll(w, false) >= 0, "still polling after the game's title changed");
        rename(game, kGameWindowTitle.toLatin1());
        QVERIFY2(untilPoll(w, true) >= 0, "not polling after the title became the game's again");

        QVERIFY(activate(other));
        QVERIFY2(untilPoll(w, false) >= 0, "still polling with another window in front");
        // A key pressed meanwhile runs nothing, even once the game is back in front.
        w.state().scriptIdleSeconds = 87;
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(activate(game));
        QVERIFY(untilPoll(w, true) >= 0);
        QTest::qWait(300);
        QCOMPARE(w.queue().size(), 1);

        XDestroyWindow(dpy, game);
        XDestroyWindow(dpy, other);
        XSync(dpy, False);
        QVERIFY2(untilPoll(w, false) >= 0, "still polling after the game's window went away");
        QVERIFY(messages.isEmpty());
    }

    // No active window on the root: a window manager that does not keep one (the poll must run all
    // the time), or one that does but has not set it yet on a fresh desktop (the poll waits for the
    // game to come to front, as at any other time).
    void withoutAnActiveWindow_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::newRow("not kept by the window manager") << false;
        QTest::newRow("kept, but nothing active yet") << true;
    }
    void withoutAnActiveWindow()
    {
        QFETCH(bool, supported);
        const Window root = DefaultRootWindow(dpy);
        const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        const Atom supportedAtom = XInternAtom(dpy, "_NET_SUPPORTED", False);
        const Window other = makeStandIn(dpy, "Terminal");
        QVERIFY(activate(other));
        QList<unsigned long> kept = atoms(root, supportedAtom);
        QVERIFY(kept.contains(active));
        const auto restoreSupported = [&] {
            XChangeProperty(dpy, root, supportedAtom, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(kept.constData()), int(kept.size()));
            XSync(dpy, False);
        };
        const auto restore = qScopeGuard(restoreSupported);
        if (!supported) {
            QList<unsigned long> without = kept;
            without.removeAll(active);
            XChangeProperty(dpy, root, supportedAtom, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(without.constData()), int(without.size()));
        }
        XDeleteProperty(dpy, root, active);
        XSync(dpy, False);
        const auto platform = createNativePlatform();
        QTemporaryDir dir;
        Window game = None;
        {
            Form1 w(*platform, dir.path());
            QCOMPARE(w.keyStroke().isActive(), !supported);
            game = makeStandIn(dpy, kGameWindowTitle.toLatin1());
            if (supported) {
                QVERIFY(activate(game));
                QVERIFY2(untilPoll(w, true) >= 0, "the game came to front and the poll did not start");
            }
        }
        // The window manager announces again at the next change of focus.
        restoreSupported();
        const Window again = makeStandIn(dpy, "Terminal 2");
        QVERIFY(activate(again));
        XDestroyWindow(dpy, again);
        XDestroyWindow(dpy, game);
        XDestroyWindow(dpy, other);
        XSync(dpy, False);
    }
};

QTEST_MAIN(TestHotkeyGate)
#include "tst_hotkeygate_desktop.moc"
