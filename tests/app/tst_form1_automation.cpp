// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "Form1Controls.h"
#include "MessageBox.h"
#include "UdpPeer.h"
#include "automation/Hotkeys.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace keldrin;

namespace {
// Drives a Form1 window over a FakePlatform with mouse clicks, key presses and direct calls to its
// timer handlers, then checks the script lists, the message rotator and the hotkey poll through
// the widgets, the send queue and the window's state. Each test or data row starts with a new
// window and a reset platform, built in init and torn down in cleanup, while the temporary
// directory is shared by the whole run. Platform settings must be in place before a window is
// built, so tests that need other settings drop the window from init and build their own.
QStringList itemsOf(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
// list itself. The row must exist and be scrolled into view, because the click lands at the centre
// of its rectangle.
void clickItem(QListWidget* list, int row, Qt::MouseButton button)
{
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(list->item(row)).center());
}
} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for the
// test of the same name. init and cleanup run around every row, not once per test function.
class TestForm1Automation : public QObject
{
    Q_OBJECT

    FakePlatform platform;
    QTemporaryDir dir;
    // Declared last so that it is destroyed first: the window is built on platform and on the
    // directory's path.
    std::unique_ptr<Form1> w;

private Q_SLOTS:
    void init()
    {
        // The sink goes in before the window is built, so a message raised as early as
        // construction already finds it.
        MessageBox::setTestSink([](const QString&) {});
        // Assigned while no window exists. This clears pressed keys, titles and flags that an
        // earlier test set on the same object.
        platform = FakePlatform();
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
    }
    void cleanup()
    {
        // The window goes before the sink is removed, so a message raised during its destruction
        // still meets the sink.
        w.reset();
        MessageBox::setTestSink({});
    }

    void enterAppendsTheLineAndEmptiesTheBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("before");
        QTest::newRow("Text2 into F1") << "Text2"
                                       << "F1" << QStringList {};
        QTest::newRow("Text3 into F2") << "Text3"
                                       << "F2" << QStringList {};
        QTest::newRow("Text4 into F3") << "Text4"
                                       << "F3" << QStringList {};
        // F4 already holds "status" in a new window, so typed lines are expected after it. The
        // other three lists start empty.
        QTest::newRow("Text5 into F4") << "Text5"
                                       << "F4" << QStringList {QStringLiteral("status")};
    }
    void enterAppendsTheLineAndEmptiesTheBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, list);
        QFETCH(QStringList, before);
        auto* entry = w->findChild<QLineEdit*>(box);
        auto* script = w->findChild<QListWidget*>(list);
        QTest::keyClicks(entry, QStringLiteral("say \"hi\"; restart"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->text(), QString());
        QTest::keyClick(entry, Qt::Key_Enter); // the keypad's Enter too, and an empty line is kept
        QTest::keyClicks(entry, QStringLiteral("x"));
        QTest::keyClick(entry, Qt::Key_Tab); // other keys add nothing
        // For F4 this makes three lines: status, the typed line with its quotes and semicolon
        // unchanged, and an empty one. The x typed last is missing because Tab does not commit it.
        const QStringList expected = before + QStringList {QStringLiteral("say \"hi\"; restart"), QString()};
        QCOMPARE(itemsOf(script), expected);
    }

    void scriptLineIsAtMost100Characters()
    {
        // The 101 letters arrive as single key presses. The last one is dropped and the line of
        // 100 is still appended, not refused.
        QTest::keyClicks(w->controls().Text2, QString(101, u'a'));
        QTest::keyClick(w->controls().Text2, Qt::Key_Return);
        QCOMPARE(itemsOf(w->controls().F1), QStringList {QString(100, u'a')});
    }

    void f4AndItsBoxStayOutOfSight()
    {
        w->controls().Text5->setText(QStringLiteral("x"));
        // (18525 - 75) / 15 gives a width of 1230. A control is out of sight when its geometry,
        // which is relative to its parent, does not touch this rectangle.
        const QRect expanded(0, 0, (18525 - 75) / 15, w->height());
        // The casts give the braced list one element type, without which the loop could not deduce
        // it.
        for (QWidget* c : {static_cast<QWidget*>(w->controls().F4), static_cast<QWidget*>(w->controls().Text5),
                           static_cast<QWidget*>(w->controls().Label17)})
            QVERIFY2(!expanded.intersects(c->geometry()), qPrintable(c->objectName()));
    }

    void removeActsOnThePreviousSelection_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("F1") << "F1"
                            << "MenuF1"
                            << "F1rem";
        QTest::newRow("F2") << "F2"
                            << "MenuF2"
                            << "F2rem";
        QTest::newRow("F3") << "F3"
                            << "MenuF3"
                            << "F3rem";
        QTest::newRow("F4") << "F4"
                            << "MenuF4"
                            << "F4rem";
        QTest::newRow("rotator") << "MessageRotator"
                                 << "MsgRotator"
                                 << "xouhywoeiuh";
    }
    void removeActsOnThePreviousSelection()
    {
        QFETCH(QString, list);
        QFETCH(QString, menu);
        QFETCH(QString, item);
        auto* box = w->findChild<QListWidget*>(list);
        auto* popup = w->findChild<QMenu*>(menu);
        auto* remove = w->findChild<QAction*>(item);
        // findChild returns null when no child has that name and type, so a renamed control fails
        // here and not in a crash further down.
        QVERIFY(box && popup && remove);
        QCOMPARE(remove->text(), QStringLiteral("Remove"));
        // Removes the lines a list starts with, such as F4's status, so that every row of the
        // table runs on the same three entries.
        box->clear();
        box->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});

        // Nothing selected: the pop-up opens on a right click, selects nothing, and Remove does nothing.
        clickItem(box, 1, Qt::RightButton);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(box->selectedItems().isEmpty());
        remove->trigger();
        // A menu left open would let the next visibility check pass without a new pop-up.
        popup->hide();
        QCOMPARE(itemsOf(box), (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

        clickItem(box, 0, Qt::LeftButton);
        clickItem(box, 2, Qt::RightButton);
        QTRY_VERIFY(popup->isVisible());
        // value(0) yields null for an empty selection, so a lost selection fails the comparison
        // where an indexed access would be out of range.
        QCOMPARE(box->selectedItems().value(0), box->item(0));
        // The right click was on c, but a is still the selected entry, so a is removed and b and c
        // remain.
        remove->trigger();
        popup->hide();
        QCOMPARE(itemsOf(box), (QStringList {QStringLiteral("b"), QStringLiteral("c")}));

        // A left release opens nothing.
        clickItem(box, 0, Qt::LeftButton);
        QVERIFY(!popup->isVisible());
    }

    void addToRotatorTakesTheWholeTextEvenEmpty()
    {
        auto& ui = w->controls();
        QTest::keyClicks(ui.RotatorAdd, QStringLiteral("  welcome  "));
        QTest::mouseClick(ui.Command4, Qt::LeftButton);
        QCOMPARE(ui.RotatorAdd->text(), QString());
        QTest::mouseClick(ui.Command4, Qt::LeftButton);
        QTest::keyClicks(ui.RotatorAdd, QStringLiteral("  welcome  "));
        QTest::mouseClick(ui.Command4, Qt::LeftButton);
        // Outer spaces, an empty message and a duplicate are all kept, in the order they were
        // added.
        QCOMPARE(itemsOf(ui.MessageRotator),
                 (QStringList {QStringLiteral("  welcome  "), QString(), QStringLiteral("  welcome  ")}));
        QCOMPARE(w->state().rotatorIndex, qint16(0));
        QCOMPARE(w->state().rotatorSeconds, 1);
    }

    void scrollBarWritesDelayTypedDelayLeavesIt()
    {
        auto& ui = w->controls();
        ui.VScroll3->setValue(60);
        QCOMPARE(ui.Delay->text(), QStringLiteral("60"));
        ui.VScroll3->setValue(1);
        QCOMPARE(ui.Delay->text(), QStringLiteral("1"));
        // Without this the typed 5 would join the 1 already there and make 15.
        ui.Delay->clear();
        QTest::keyClicks(ui.Delay, QStringLiteral("5"));
        QCOMPARE(ui.VScroll3->value(), 1);
        // A slider signals only a changed value. Setting 1 again would leave the typed 5 in the
        // box, so the test moves to 2.
        ui.VScroll3->setValue(2);
        QCOMPARE(ui.Delay->text(), QStringLiteral("2"));
    }

    void delayZeroMakesAMessageDueEveryTick()
    {
        auto& ui = w->controls();
        ui.MessageRotator->addItems({QStringLiteral("a"), QString()});
        ui.Delay->setText(QStringLiteral("0"));
        // Three ticks over two entries show the wrap: a, the empty message, then a again. An empty
        // entry is queued as a say with empty quotes, not skipped.
        for (int i = 0; i < 3; ++i)
            w->Timer1_Timer();
        QCOMPARE(w->queue().entries(),
                 (QStringList {QStringLiteral("say \"a\""), QStringLiteral("say \"\""), QStringLiteral("say \"a\"")}));
    }

    void removalDoesNotMoveTheRotatorIndex()
    {
        auto& ui = w->controls();
        ui.MessageRotator->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Index 1 stands for b here. Once a is removed the list is b, c and the same index stands
        // for c, so c is the next message and b is passed over.
        w->state().rotatorIndex = 1;
        clickItem(ui.MessageRotator, 0, Qt::LeftButton);
        w->xouhywoeiuh_Click();
        QCOMPARE(w->state().rotatorIndex, qint16(1));
        ui.Delay->setText(QStringLiteral("0"));
        w->Timer1_Timer();
        QCOMPARE(w->queue().entries(), QStringList {QStringLiteral("say \"c\"")});
    }

    void keyPollRunsTheScriptOfTheKeyHeldInTheGame()
    {
        auto& ui = w->controls();
        QTest::keyClicks(ui.Text3, QStringLiteral("say f2"));
        QTest::keyClick(ui.Text3, Qt::Key_Return);
        platform.bringToFront(kGameWindowTitle);
        // Keys count from zero: 1 is the key of list F2, just as 3 is the key of F4 further down.
        platform.setKeyDown(1, true);
        // The 80 ms timer runs on its own, without Go.
        QTRY_COMPARE(w->queue().entries(), QStringList {QStringLiteral("say f2")});
        QCOMPARE(w->state().scriptIdleSeconds, qint16(0));
        // The key stays down for the whole wait, which leaves time for two more polls. A held key
        // runs its script once, so the queue still has one entry.
        QTest::qWait(200);
        QCOMPARE(w->queue().size(), 1);
    }

    // The poll runs only while the game is in front, as the desktop announces it; a desktop that
    // announces nothing is polled all the time.
    void keyPollRunsOnlyWhileTheGameIsInFront_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("desktop announces the window in front") << true;
        QTest::newRow("desktop announces nothing") << false;
    }
    void keyPollRunsOnlyWhileTheGameIsInFront()
    {
        QFETCH(bool, announced);
        // The window from init was built with the default platform. It must go before the platform
        // is replaced and the announcing flag is set.
        w.reset();
        platform = FakePlatform();
        platform.announcesForeground = announced;
        platform.foregroundTitle = QStringLiteral("Terminal");
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
        QCOMPARE(w->keyStroke().isActive(), !announced);

        // Each change, including a title that becomes or stops being the game's, is one event.
        const struct
        {
            // The title must match exactly: a longer title and one in lower case both count as
            // another window. The repeated game title checks that a second event for the same
            // window leaves the poll running.
            QString title;
            bool polled;
        } steps[] = {{QStringLiteral("Medal of Honor Allied Assault - loading"), false},
                     {kGameWindowTitle, true},
                     {kGameWindowTitle, true},
                     {QStringLiteral("medal of honor allied assault"), false},
                     {kGameWindowTitle, true},
                     {QStringLiteral("Keldrin 3.2 - Tolvane"), false}};
        for (const auto& step : steps) {
            platform.bringToFront(step.title);
            // When nothing is announced the right side is true for every step, so the poll must go
            // on even with another window in front.
            QVERIFY2(w->keyStroke().isActive() == (step.polled || !announced), qPrintable(step.title));
            QCOMPARE(platform.keysWatched, step.polled || !announced);
        }

        // Closed, the window polls no more, whatever comes to front.
        w->close();
        platform.bringToFront(kGameWindowTitle);
        QVERIFY(!w->keyStroke().isActive());
        w.reset();
        QVERIFY(!platform.foregroundChanged); // the watch ends with the window
    }

    void f4QueuesStatusEvenWhenOneIsWaiting()
    {
        w->AddToQueue(QStringLiteral("status"));
        // The title is set directly, without bringToFront, so no change is announced and the test
        // makes the poll itself by calling KeyStroke_Timer.
        platform.foregroundTitle = kGameWindowTitle;
        platform.tapKey(3);
        w->KeyStroke_Timer();
        QCOMPARE(w->queue().entries(), (QStringList {QStringLiteral("status"), QStringLiteral("status")}));
    }

    void unavailableHotkeysAreSaidOnceOutsideTheConsole_data()
    {
        QTest::addColumn<bool>("noXDisplay");
        QTest::addColumn<QString>("notice");
        QTest::newRow("keys unreadable on the X display") << false << kHotkeysUnavailableNotice;
        QTest::newRow("no X display at all, as on Wayland without XWayland") << true << kHotkeysNeedX11Notice;
    }

    // Said once, in a box of its own: the console holds replies only, so the first reply is not
    // glued to a notice.
    void unavailableHotkeysAreSaidOnceOutsideTheConsole()
    {
        QFETCH(bool, noXDisplay);
        QFETCH(QString, notice);
        w.reset();
        QStringList said;
        // Replaces the discarding sink from init with one that records, before the window that
        // will raise the notice exists.
        MessageBox::setTestSink([&said](const QString& m) { said << m; });
        platform.hotkeys = false;
        platform.noXDisplay = noXDisplay;
        keldrin::test::UdpPeer server;
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
        QTRY_COMPARE(said, QStringList {notice});
        QCOMPARE(w->controls().F1->toolTip(), notice);
        QCOMPARE(w->controls().Main->toPlainText(), QString());

        QTest::keyClicks(w->controls().Server, QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QTest::mouseClick(w->controls().Command1, Qt::LeftButton);
        w->timer1().stop(); // the test ticks by hand
        w->Timer1_Timer();
        // The server replies to whoever spoke to it last, so it needs the window's datagram before
        // it can answer.
        QVERIFY(server.waitForDatagrams(1));
        server.replyText("hello");
        // The console text begins with the reply's own header bytes, which shows that no notice
        // was written ahead of it.
        QTRY_COMPARE(w->controls().Main->toPlainText(), QStringLiteral("\xFF\xFF\xFF\xFF\x01print\nhello\n"));
        // One more poll while the keys are still unavailable, then a short wait for a late
        // message: the count must stay at one.
        w->KeyStroke_Timer();
        QTest::qWait(10);
        QCOMPARE(said.size(), 1);
    }
};

// Supplies a main with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestForm1Automation)
#include "tst_form1_automation.moc"
