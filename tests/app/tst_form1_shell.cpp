// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "Form1Controls.h"
#include "TrayIcon.h"
#include "frmAbout.h"
#include "platform/fake/FakePlatform.h"
#include "ui_frmAbout.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

namespace {
// The open About windows of w (a closed one may wait for its deletion a little longer).
QList<frmAbout*> openAboutWindows(Form1& w)
{
    // findChildren searches the whole object tree below w, so a closed window whose deletion is
    // still pending turns up too and is dropped by the visibility test. A minimised window still
    // counts as visible to Qt and stays in the list.
    QList<frmAbout*> open;
    for (frmAbout* about : w.findChildren<frmAbout*>())
        if (about->isVisible())
            open << about;
    return open;
}
} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Every test builds its own Form1, so windows, menus and tray state never
// carry over; the platform object is shared, and so is the directory, except where a test makes
// its own.
class TestForm1Shell : public QObject
{
    Q_OBJECT

    FakePlatform platform;
    QTemporaryDir dir;

private Q_SLOTS:
    // Runs after every test and every data row, also after a failed one. The tray override is
    // static, so without this reset a value forced by one test would still hold in the next.
    void cleanup() { TrayIcon::setAvailableForTest(std::nullopt); }

    void command3TogglesTheView_data()
    {
        QTest::addColumn<QString>("captionBefore");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<QString>("expectedCaption");
        // The clicks alternate between two states: the first gives 18525 and "<<", the second 6180
        // and ">>", the third 18525 again.
        QTest::newRow("one click expands") << QString() << 1 << 18525 << QStringLiteral("<<");
        QTest::newRow("two clicks fold back") << QString() << 2 << 6180 << QStringLiteral(">>");
        QTest::newRow("three clicks expand again") << QString() << 3 << 18525 << QStringLiteral("<<");
        // Here the caption is replaced before the click. Width and caption must both stay as they
        // were, so the button acts on the caption it shows and not on a separate flag.
        QTest::newRow("another caption does nothing") << QStringLiteral("><") << 1 << 6180 << QStringLiteral("><");
        QTest::newRow("an empty caption does nothing") << QStringLiteral("") << 2 << 6180 << QStringLiteral("");
    }
    void command3TogglesTheView()
    {
        QFETCH(QString, captionBefore);
        QFETCH(int, clicks);
        QFETCH(int, expectedWidth);
        QFETCH(QString, expectedCaption);
        Form1 w(platform, dir.path());
        w.show();
        QPushButton* command3 = w.controls().Command3;
        // A null string means "leave the button's own caption alone". An empty string is not null,
        // so it is set like any other caption.
        if (!captionBefore.isNull())
            command3->setText(captionBefore);
        // Taken before the clicks, so the comparisons below show that toggling changes the width
        // alone and moves neither the console nor the credits label.
        const int height = w.height();
        const QRect console = w.controls().Main->geometry();
        const QRect credits = w.controls().Label5->geometry();
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(command3, Qt::LeftButton);
        QCOMPARE(w.outerWidth(), expectedWidth);
        QCOMPARE(command3->text(), expectedCaption);
        QCOMPARE(w.height(), height);
        QCOMPARE(w.controls().Main->geometry(), console);
        QCOMPARE(w.controls().Label5->geometry(), credits);
        // The right-hand area and the servers beside it show exactly in the expanded view; F4 never does.
        QCOMPARE(credits.right() < w.width(), expectedWidth == 18525);
        // Both sides are booleans, with expectedWidth == 18525 standing for "expanded". In the
        // compact rows the frame must therefore reach past the window's edge, not merely be
        // allowed to. right() is the last pixel column inside the rectangle, so being less than
        // the width means that it fits entirely.
        QCOMPARE(w.controls().frameServers->geometry().right() < w.width(), expectedWidth == 18525);
        QVERIFY(w.controls().F4->x() >= w.width());
    }

    void logoAndIconAreOurArtwork()
    {
        Form1 w(platform, dir.path());
        QCOMPARE(w.controls().Picture1->pixmap().size(), QSize(176, 83));
        QVERIFY(!w.windowIcon().isNull());
        // An icon object can be non-null and still have nothing to draw, so a real size is
        // requested as well.
        QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
    }

    void popUpMenusCarryTheirCaptions_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        // The first column is the object name used for the lookup, the second the title. They
        // differ in most rows, so swapping them would break the search.
        QTest::newRow("player menu") << "mnuMenu"
                                     << "Menu";
        QTest::newRow("ban menu") << "mnuBANMENU"
                                  << "BanMenu";
        QTest::newRow("F1 script") << "MenuF1"
                                   << "mnuF1";
        QTest::newRow("F2 script") << "MenuF2"
                                   << "mnuF2";
        QTest::newRow("F3 script") << "MenuF3"
                                   << "mnuF3";
        QTest::newRow("F4 script") << "MenuF4"
                                   << "mnuF4";
        QTest::newRow("message rotator") << "MsgRotator"
                                         << "mnuMessageRotator";
        QTest::newRow("tray") << "TrayMenu"
                              << "TrayMenu";
    }
    void popUpMenusCarryTheirCaptions()
    {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        Form1 w(platform, dir.path());
        // Gives null when no QMenu below the window has this object name; the check that follows
        // ends the test before the pointer is used.
        auto* found = w.findChild<QMenu*>(menu);
        QVERIFY(found);
        QCOMPARE(found->title(), caption);
    }

    // Places in units of 1/1440 inch, 15 to a pixel; the thank-you text fits its label.
    void aboutLabelsStandAtTheirPlaces()
    {
        Form1 w(platform, dir.path());
        w.show();
        QTest::mouseClick(w.controls().Picture1, Qt::LeftButton);
        QCOMPARE(openAboutWindows(w).size(), 1);
        const Ui::frmAbout& about = openAboutWindows(w).first()->controls();
        // In pixels this is x 70, y 96, width 259, height 32; for example 1050 / 15 = 70.
        QCOMPARE(about.lblTitle->geometry(), QRect(1050 / 15, 1440 / 15, 3885 / 15, 480 / 15));
        QCOMPARE(about.lblDescription->geometry(), QRect(960 / 15, 2040 / 15, 3885 / 15, 1170 / 15));
        QVERIFY(about.lblDescription->heightForWidth(about.lblDescription->width()) <= about.lblDescription->height());
        // The licence is named in the free corner beside OK, whole, under the separator.
        QVERIFY(about.lblLicence->text().contains(QStringLiteral("GPL")));
        QVERIFY(about.lblLicence->isVisible());
        // The size hint is the room the text asks for, so a label at least that wide does not cut
        // it off.
        QVERIFY(about.lblLicence->sizeHint().width() <= about.lblLicence->width());
        QVERIFY(!about.lblLicence->geometry().intersects(about.cmdOK->geometry()));
        QVERIFY(about.lblLicence->geometry().top() > about.Line1->geometry().bottom());
        // A child's geometry is given in its parent's coordinates, so it is compared with the
        // parent's rect(), which starts at 0,0.
        QVERIFY(about.lblLicence->parentWidget()->rect().contains(about.lblLicence->geometry()));
    }

    void logoOpensOneModelessAboutWindow()
    {
        Form1 w(platform, dir.path());
        w.show();
        QTest::mouseClick(w.controls().Picture1, Qt::LeftButton);
        QCOMPARE(openAboutWindows(w).size(), 1);
        frmAbout* about = openAboutWindows(w).first();
        QCOMPARE(about->windowTitle(), QStringLiteral("About Keldrin 3.2"));
        QCOMPARE(about->controls().lblTitle->text(), QStringLiteral("Keldrin 3.2"));
        QVERIFY(about->controls().lblDescription->text().startsWith(QStringLiteral("Thank you for using Keldrin.")));
        QCOMPARE(about->controls().Picture1->pixmap().size(), QSize(176, 83));
        QCOMPARE(about->controls().cmdOK->text(), QStringLiteral("OK"));
        QVERIFY(about->controls().cmdOK->isDefault());

        // A fixed dialog frame without minimise or maximise, owned by the main window (so no
        // taskbar entry of its own), and nothing blocks the main window.
        QVERIFY(about->isWindow());
        QCOMPARE(about->parentWidget(), &w);
        // Equal minimum and maximum sizes are what make the window impossible to resize.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QVERIFY(!(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(about->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());

        // A second click while it is open brings back the same window, also from minimised.
        about->setWindowState(Qt::WindowMinimized);
        QTest::mouseClick(w.controls().Picture1, Qt::LeftButton);
        // Comparing with a list that holds the first pointer proves two things at once: no second
        // window was opened, and the one shown is the same object.
        QCOMPARE(openAboutWindows(w), QList<frmAbout*> {about});
        QVERIFY(!about->isMinimized());
    }

    void aboutWindowCloses_data()
    {
        QTest::addColumn<int>("key"); // 0: a click on OK
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("OK clicked") << 0;
    }
    void aboutWindowCloses()
    {
        QFETCH(int, key);
        Form1 w(platform, dir.path());
        w.show();
        w.Picture1_Click();
        // value(0) yields null on an empty list, where first() would not be allowed. The QPointer
        // turns null by itself once the window is destroyed, which the check further down relies
        // on.
        QPointer<frmAbout> about = openAboutWindows(w).value(0);
        QVERIFY(about);
        if (key)
            QTest::keyClick(about, Qt::Key(key));
        else
            QTest::mouseClick(about->controls().cmdOK, Qt::LeftButton);
        // Closing hides the window at once, while its deletion may need the event loop; that is
        // why the next check retries instead of testing just once.
        QVERIFY(openAboutWindows(w).isEmpty());
        QTRY_VERIFY(!about); // unloaded, not merely hidden

        // Closed, the next click opens a fresh one.
        w.Picture1_Click();
        QCOMPARE(openAboutWindows(w).size(), 1);
    }

    void pressOnLogoReleasedElsewhereIsNoClick()
    {
        Form1 w(platform, dir.path());
        w.show();
        QLabel* logo = w.controls().Picture1;
        QTest::mousePress(logo, Qt::LeftButton, {}, QPoint(5, 5));
        // The release point lies 20 pixels to the right of the label's width, so press and release
        // do not form a click on it.
        QTest::mouseRelease(logo, Qt::LeftButton, {}, QPoint(logo->width() + 20, 5));
        QTest::mouseClick(logo, Qt::RightButton);
        // One check covers both attempts, the drag off the logo and the right click.
        QVERIFY(openAboutWindows(w).isEmpty());
    }

    void minimisingWithoutATrayKeepsTheWindowOnTheTaskbar()
    {
        // The offscreen platform has no tray of its own; say so explicitly all the same.
        TrayIcon::setAvailableForTest(false);
        Form1 w(platform, dir.path());
        w.show();
        w.setWindowState(Qt::WindowMinimized);
        QVERIFY(w.isMinimized());
        // Without a tray the window must be minimised but not hidden, since a hidden window would
        // leave the user no way back to it.
        QVERIFY(w.isVisible());
        QVERIFY(!w.tray().isAdded());
    }

    void trayRoundTripKeepsTheView_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("expanded, double-click") << true << false;
        QTest::newRow("expanded, Show") << true << true;
        QTest::newRow("compact, double-click") << false << false;
        QTest::newRow("compact, Show") << false << true;
    }
    void trayRoundTripKeepsTheView()
    {
        QFETCH(bool, expanded);
        QFETCH(bool, byMenu);
        // Set before the form is built, so the form sees a tray during construction as well as
        // when it is minimised.
        TrayIcon::setAvailableForTest(true);
        Form1 w(platform, dir.path());
        w.show();
        if (expanded)
            w.Command3_Click();
        // Read after the optional expansion, so each row compares the restored window with the
        // view it had when it was minimised.
        const int width = w.outerWidth();
        const QString caption = w.controls().Command3->text();

        w.setWindowState(Qt::WindowMinimized);
        QVERIFY(!w.isVisible());
        QSystemTrayIcon* icon = w.tray().icon();
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->toolTip(), QStringLiteral("Keldrin"));
        QVERIFY(!icon->icon().isNull());

        // A single click, or a click anywhere but the menu's item, brings nothing back.
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        // The signal is emitted by hand in place of a real click on the icon, which would need a
        // desktop tray.
        Q_EMIT icon->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!w.isVisible());

        QMenu* menu = icon->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("TrayMenu"));
        // actions() counts separators too, so the menu has exactly four entries: the three checked
        // here and Quit at the end.
        QCOMPARE(menu->actions().size(), 4);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Show"));
        QCOMPARE(menu->actions().first()->objectName(), QStringLiteral("TrayShow"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Player records"));
        QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Team database"));

        if (byMenu)
            clickTrayItem(menu, menu->actions().first());
        else
            Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(w.isVisible());
        // A window can be visible and still minimised, so both states are checked.
        QVERIFY(!w.isMinimized());
        QVERIFY(!icon->isVisible());
        QCOMPARE(w.outerWidth(), width);
        QCOMPARE(w.controls().Command3->text(), caption);
    }

    // Quit, the menu's last item, closes the hidden window as its close button does: what was typed
    // is saved, and the icon goes.
    void trayQuitClosesAsTheCloseButtonDoes()
    {
        TrayIcon::setAvailableForTest(true);
        // A directory of its own guarantees that no settings file from another test is there at
        // the start.
        QTemporaryDir own;
        const QString settings = own.filePath(QStringLiteral("kr3.ini"));
        Form1 w(platform, own.path());
        w.show();
        QLineEdit* server = w.controls().Server;
        server->setFocus();
        QTest::keyClicks(server, QStringLiteral("127.0.0.1:12203"));
        w.setWindowState(Qt::WindowMinimized);
        QVERIFY(!w.isVisible());
        // Opens the file anew on each call and returns false while it does not exist. The line
        // breaks on both sides make the match a whole line, and opening without text mode keeps
        // the carriage returns in the data.
        const auto saved = [&settings] {
            QFile file(settings);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("\r\nServer=127.0.0.1:12203\r\n");
        };
        // Neither typing nor minimising has written the value, so the save found at the end must
        // come from Quit.
        QVERIFY(!saved());

        QMenu* menu = w.tray().icon()->contextMenu();
        QAction* quit = menu->actions().last();
        QCOMPARE(quit->text(), QStringLiteral("Quit"));
        QCOMPARE(quit->objectName(), QStringLiteral("TrayQuit"));
        clickTrayItem(menu, quit);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.tray().isAdded());
        QVERIFY(saved());
    }

private:
    // Opens the icon's menu as a right click on the icon does, and clicks the item's own rectangle.
    static void clickTrayItem(QMenu* menu, QAction* item)
    {
        // The menu has to be on screen before the click, because the item's rectangle is taken
        // from the menu's layout. A failed check in here returns from this helper only: the test
        // is marked as failed, but the caller carries on with its next line.
        menu->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QVERIFY(!menu->isVisible());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestForm1Shell)
#include "tst_form1_shell.moc"
