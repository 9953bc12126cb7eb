// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11/X11KeyState.h"
#include "platform/x11/X11WindowTitle.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
// After Qt: Xlib's macros (Bool, Status) break Qt's headers.
#include "X11StandIn.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <utility>

using namespace keldrin;

using test::xdotool;

namespace {
// Gives each of two keycodes the other's keysyms, as a change of keyboard layout would.
void swapKeys(Display* display, KeyCode a, KeyCode b)
{
    int perCode = 0;
    KeySym* symsA = XGetKeyboardMapping(display, a, 1, &perCode);
    KeySym* symsB = XGetKeyboardMapping(display, b, 1, &perCode);
    XChangeKeyboardMapping(display, a, perCode, symsB, 1);
    XChangeKeyboardMapping(display, b, perCode, symsA, 1);
    XFree(symsA);
    XFree(symsB);
    XSync(display, False);
}

// One poll of the window's key timer: F1 to F4 in order, up to the first key down.
int poll(X11KeyState& keys)
{
    for (int key = 0; key < 4; ++key) {
        if (keys.keyState(key))
            return key;
    }
    return -1;
}
} // namespace

class TestX11Keys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const char* why = test::desktopMissing())
            QSKIP(why);
    }

    void heldKeyAndTap()
    {
        X11KeyState keys;
        QVERIFY(keys.available());
        QVERIFY(keys.catchesTaps());
        QCOMPARE(poll(keys), -1);

        QVERIFY(xdotool({"keydown", "F2"}));
        QTest::qWait(100);
        QCOMPARE(poll(keys), 1);
        QTest::qWait(100);
        QCOMPARE(poll(keys), 1); // still held: down, not only pressed once
        QVERIFY(xdotool({"keyup", "F2"}));
        QTest::qWait(100);
        QCOMPARE(poll(keys), -1);

        // A tap far shorter than a poll interval, seen after it ended.
        QVERIFY(xdotool({"key", "F3"}));
        QTest::qWait(200);
        QCOMPARE(poll(keys), 2);
        QTest::qWait(100);
        QCOMPARE(poll(keys), -1);
    }

    void keyHeldBeforeTheStart()
    {
        QVERIFY(xdotool({"keydown", "F4"}));
        QTest::qWait(100);
        X11KeyState keys;
        const int first = poll(keys);
        QVERIFY(xdotool({"keyup", "F4"}));
        QCOMPARE(first, 3);
        QTest::qWait(100);
        QCOMPARE(poll(keys), -1);
    }

    // The poll runs 12.5 times a second for the life of the window: once the key state is known,
    // looking at the keys must not wake the X server, whether keys change or not.
    void pollsSendNothingToTheServer()
    {
        X11KeyState keys;
        const unsigned long before = keys.requestsSent();
        QCOMPARE(poll(keys), -1); // four keys looked at
        QTest::qWait(90);
        QCOMPARE(poll(keys), -1);
        QVERIFY(xdotool({"key", "F1"}));
        QTest::qWait(200);
        QCOMPARE(poll(keys), 0);
        QTest::qWait(90);
        QCOMPARE(poll(keys), -1);
        QCOMPARE(keys.requestsSent() - before, 0ul);
    }

    // The key state is kept from events, so a keyboard mapping that moves F1 to another key must
    // be followed, or F1 would be looked for on the key that no longer carries it.
    void keysFollowAChangedMapping()
    {
        X11KeyState keys;
        Display* display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const KeyCode f1 = XKeysymToKeycode(display, XK_F1);
        const KeyCode f5 = XKeysymToKeycode(display, XK_F5);
        QVERIFY(f1 != 0 && f5 != 0);
        swapKeys(display, f1, f5);
        QTest::qWait(200);
        QCOMPARE(poll(keys), -1);

        QVERIFY(xdotool({"keydown", "F1"}));
        QTest::qWait(100);
        const int whileHeld = poll(keys);
        QVERIFY(xdotool({"keyup", "F1"}));
        swapKeys(display, f1, f5);
        XCloseDisplay(display);
        QCOMPARE(whileHeld, 0);
    }

    void noDisplayMeansNoKeys()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":4242");
        X11KeyState keys;
        X11WindowTitle title;
        qputenv("DISPLAY", display);
        QVERIFY(!keys.available());
        QCOMPARE(poll(keys), -1);
        QCOMPARE(title.foregroundTitle(), QString());
    }

    void titleOfTheWindowInFront()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
            QSKIP("needs xmessage");
        const QString name = QStringLiteral("Medal of Honor Allied Assault");
        QProcess game;
        game.start(QStringLiteral("xmessage"), {"-name", "game", "-title", name, "playing"});
        QVERIFY(game.waitForStarted());
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^" + name + "$"});
        QVERIFY(search.waitForFinished(10000));
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0);
        QVERIFY(!window.isEmpty());
        QVERIFY(xdotool({"windowactivate", "--sync", window}));
        X11WindowTitle title;
        QTRY_COMPARE(title.foregroundTitle(), name);
        game.kill();
        game.waitForFinished();
        // The window is gone: no title, and no error ends the program.
        QTRY_COMPARE(title.foregroundTitle(), QString());
    }
};

QTEST_GUILESS_MAIN(TestX11Keys)
#include "tst_x11keys_desktop.moc"
