// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtPlatformChoice.h"

#include <QTest>
#include <vector>

using keldrin::DisplayEnvironment;

// Which Qt platform the program starts on, from the environment and the command line it was given.
class TestQtPlatformChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before choice() and then runs choice() once for each row. Values are
    // streamed in the order the columns are added, and QFETCH finds them by name and type, so a
    // change to a column must be repeated in the rows and in choice().
    void choice_data()
    {
        QTest::addColumn<QByteArray>("qpaPlatform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("chosen"); // empty: left to Qt

        // Qt tries the plugins of such a list from left to right, so xcb comes first and wayland
        // is the fallback. The comparison is on the exact text, so the order counts.
        const QByteArray x11 = "xcb;wayland";
        QTest::newRow("Wayland desktop with XWayland") << QByteArray() << QByteArray(":0") << QByteArray("wayland-0")
                                                       << QByteArray("wayland") << QByteArrayList() << x11;
        QTest::newRow("Wayland told by the session type alone")
            << QByteArray() << QByteArray(":1") << QByteArray() << QByteArray("wayland") << QByteArrayList() << x11;
        QTest::newRow("Wayland told by its socket alone")
            << QByteArray() << QByteArray(":1") << QByteArray("wayland-1") << QByteArray() << QByteArrayList() << x11;
        // QByteArray("") is empty but not null, unlike the QByteArray() of the other rows: a
        // variable that is set to nothing must count like one that is not set.
        QTest::newRow("an empty QT_QPA_PLATFORM is no choice")
            << QByteArray("") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList() << x11;
        // "-platformtheme" begins with "-platform", so matching the option by its prefix alone
        // would fail this row.
        QTest::newRow("another of Qt's options than -platform")
            << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList {"-platformtheme", "gtk3", "-style", "Fusion"} << x11;

        // From here on the expected value is empty. This row has an X display but no sign of
        // Wayland in either variable.
        QTest::newRow("X11 desktop") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("x11")
                                     << QByteArrayList() << QByteArray();
        QTest::newRow("Wayland desktop without an X display")
            << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArrayList()
            << QByteArray();
        QTest::newRow("user chose Wayland in QT_QPA_PLATFORM")
            << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList() << QByteArray();
        QTest::newRow("user chose another plugin in QT_QPA_PLATFORM")
            << QByteArray("offscreen") << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList() << QByteArray();
        // With the program name in front, the option is argv[3] of five, so the search has to go
        // past other options and their values.
        QTest::newRow("user chose with -platform")
            << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList {"-style", "Fusion", "-platform", "wayland"} << QByteArray();
        QTest::newRow("user chose with --platform")
            << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArrayList {"--platform", "wayland-egl"} << QByteArray();
    }

    void choice()
    {
        QFETCH(QByteArray, qpaPlatform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, chosen);

        // The program name takes argv[0], as in main(). The other pointers borrow from arguments,
        // which must stay alive and unchanged until the call returns. No null pointer ends the
        // array, so argc is its only bound.
        std::vector<const char*> argv {"keldrin"};
        for (const QByteArray& argument : arguments)
            argv.push_back(argument.constData());
        // All four braced values are QByteArrays, so swapping two would still compile.
        const auto choice = keldrin::chooseQtPlatform({qpaPlatform, display, waylandDisplay, sessionType},
                                                      int(argv.size()), argv.data());
        // No choice becomes an empty array here, which is how the rows write it.
        QCOMPARE(choice.value_or(QByteArray()), chosen);
    }
};

QTEST_GUILESS_MAIN(TestQtPlatformChoice)
#include "tst_qtplatformchoice.moc"
