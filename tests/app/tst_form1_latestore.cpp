// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window is shown before the credential store answers. Whatever the user does meanwhile, the
// late answer neither loses nor confuses a password.
#include "Form1.h"
#include "MessageRecorder.h"
#include "SavedServersMenu.h"
#include "UdpPeer.h"
#include "platform/fake/FakePlatform.h"
#include "settings/FolderCredentialStore.h"
#include "Form1Controls.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace keldrin;
using keldrin::test::UdpPeer;

namespace {

const QByteArray kRequest("\xFF\xFF\xFF\xFF\x02rcon \"");

/// A window over a store that holds an rcon and a join password and answers only when told.
struct LateStore
{
    LateStore()
    {
        platform.store.holdAnswers = true;
        platform.store.entries.insert(entry("RconPassword"), QStringLiteral("stored"));
        platform.store.entries.insert(entry("Password"), QStringLiteral("join"));
    }
    /// The name of key's entry in the platform's store.
    QString entry(const char* key) const { return FolderCredentialStore::entryName(dir.path(), QLatin1String(key)); }
    FakePlatform platform;
    QTemporaryDir dir;
};

} // namespace

class TestForm1LateStore : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    void init() { messages.clear(); }

    // Each row: what the user does in the rcon password box and with Go before the store answers,
    // what the box shows once it has, and the password of the first request that goes out.
    void userActsBeforeTheAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("eraseTyped");
        QTest::addColumn<bool>("goBefore");
        QTest::addColumn<bool>("stopBefore");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("goWentBeforeTheAnswer");
        QTest::newRow("nothing: the answer fills the box") << "" << false << false << false << "stored" << false;
        QTest::newRow("typed: the typed password wins") << "typed" << false << false << false << "typed" << false;
        QTest::newRow("typed and erased: the box stays empty") << "typed" << true << false << false << "" << false;
        QTest::newRow("Go on an empty box waits for the answer") << "" << false << true << false << "stored" << false;
        QTest::newRow("Go on a typed password goes at once") << "typed" << false << true << false << "typed" << true;
        QTest::newRow("Stop forgets a waiting Go") << "" << false << true << true << "stored" << false;
    }
    void userActsBeforeTheAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(bool, eraseTyped);
        QFETCH(bool, goBefore);
        QFETCH(bool, stopBefore);
        QFETCH(QString, shown);
        QFETCH(bool, goWentBeforeTheAnswer);

        LateStore t;
        UdpPeer server;
        Form1 w(t.platform, t.dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(t.platform.store.heldReads(), 4); // the four passwords, asked once the event loop ran
        Form1Controls& ui = w.controls();
        QCOMPARE(ui.Rconpassword->text(), QString());
        ui.Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));

        QTest::keyClicks(ui.Rconpassword, typed);
        if (eraseTyped) {
            for (int i = 0; i < typed.size(); ++i)
                QTest::keyClick(ui.Rconpassword, Qt::Key_Backspace);
        }
        if (goBefore)
            QTest::mouseClick(ui.Command1, Qt::LeftButton);
        if (stopBefore)
            QTest::mouseClick(ui.Command2, Qt::LeftButton);
        QCOMPARE(w.timer1().isActive(), goWentBeforeTheAnswer);

        t.platform.store.answerHeld(t.entry("Password"));
        QCOMPARE(ui.password->text(), QStringLiteral("join"));
        QCOMPARE(w.timer1().isActive(), goWentBeforeTheAnswer); // the rcon password is still awaited
        t.platform.store.answerHeld();
        QCOMPARE(ui.Rconpassword->text(), shown);

        const bool went = goBefore && !stopBefore;
        QCOMPARE(w.timer1().isActive(), went);
        if (went) {
            w.timer1().stop(); // the test ticks by hand
            w.Timer1_Timer();
            QVERIFY(server.waitForDatagrams(1));
            QCOMPARE(server.received.at(0), kRequest + shown.toLatin1() + "\" sv_privateclients");
        }
        QVERIFY(messages.isEmpty());
    }

    void setWaitsForBothOfItsPasswords()
    {
        LateStore t;
        Form1 w(t.platform, t.dir.path());
        w.show();
        QTRY_COMPARE(t.platform.store.heldReads(), 4);
        QTest::mouseClick(w.controls().Command7, Qt::LeftButton); // Set
        QVERIFY(w.controls().Queue->model()->rowCount() == 0);
        t.platform.store.answerHeld();
        QCOMPARE(w.controls().Queue->model()->index(0, 0).data().toString(), QStringLiteral("password ****"));
    }

    // Shut down while the answers are still coming: an empty box says nothing about what is stored.
    void shutDownBeforeTheAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("nothing typed: the stored password stays") << ""
                                                                  << "stored";
        QTest::newRow("typed: the typed password is stored") << "typed"
                                                             << "typed";
    }
    void shutDownBeforeTheAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, storedAfter);
        LateStore t;
        {
            Form1 w(t.platform, t.dir.path());
            w.show();
            QTRY_COMPARE(t.platform.store.heldReads(), 4);
            QTest::keyClicks(w.controls().Rconpassword, typed);
            w.close();
            // An answer that comes while the window goes away changes nothing.
            t.platform.store.answerHeld(t.entry("Password"));
            QCOMPARE(w.controls().password->text(), QString());
        }
        t.platform.store.answerHeld(); // after the window is gone
        QCOMPARE(t.platform.store.entries.value(t.entry("RconPassword")), storedAfter);
        QCOMPARE(t.platform.store.entries.value(t.entry("Password")), QStringLiteral("join"));
        QFile ini(t.dir.filePath(QStringLiteral("kr3.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        QVERIFY(saved.contains("\r\nRconPassword=\r\n"));
        QVERIFY(!saved.contains("typed") && !saved.contains("stored"));
        QVERIFY(messages.isEmpty());
    }

    // A saved server chosen while its password is still on its way leaves the rcon password box
    // empty; the window closed then has read no password for the box, and writes none.
    void shutDownWhileAChosenServersPasswordIsAwaited()
    {
        LateStore t;
        t.platform.store.entries.insert(t.entry("SavedServer Alpha"), QStringLiteral("alpha"));
        QFile list(QDir(t.dir.path()).filePath(QStringLiteral("SavedServers.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Alpha\t127.0.0.1:1\r\n");
        list.close();
        {
            Form1 w(t.platform, t.dir.path());
            w.show();
            QTRY_COMPARE(t.platform.store.heldReads(), 5); // four passwords and Alpha's
            t.platform.store.answerHeld(t.entry("RconPassword"));
            QCOMPARE(w.controls().Rconpassword->text(), QStringLiteral("stored"));
            test::chooseServer(w, QStringLiteral("Alpha"));
            QCOMPARE(w.controls().Server->text(), QStringLiteral("127.0.0.1:1"));
            QCOMPARE(w.controls().Rconpassword->text(), QString());
            w.close();
        }
        t.platform.store.answerHeld();
        QCOMPARE(t.platform.store.entries.value(t.entry("RconPassword")), QStringLiteral("stored"));
        QCOMPARE(t.platform.store.entries.value(t.entry("SavedServer Alpha")), QStringLiteral("alpha"));
        QVERIFY(messages.isEmpty());
    }

    // Go pressed while the rcon password is still on its way, then another address typed or another
    // saved server chosen: the password that then comes was meant for the first server, and the box
    // may hold the other's by then. Neither server is sent anything until Go is pressed again.
    void goIsForTheServerItWasPressedFor()
    {
        LateStore t;
        UdpPeer first;
        UdpPeer second;
        Form1 w(t.platform, t.dir.path());
        w.show();
        QTRY_COMPARE(t.platform.store.heldReads(), 4);
        QLineEdit* box = w.controls().Server;
        box->setText(QStringLiteral("127.0.0.1:%1").arg(first.port()));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        QVERIFY(!w.timer1().isActive());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("127.0.0.1:%1").arg(second.port()));
        t.platform.store.answerHeld();
        QCOMPARE(w.controls().Rconpassword->text(), QStringLiteral("stored"));
        QVERIFY(!w.timer1().isActive());
        w.Timer1_Timer();
        QVERIFY(!second.waitForDatagrams(1, 300));
        QVERIFY(first.received.isEmpty());
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        w.timer1().stop();
        w.Timer1_Timer();
        QVERIFY(second.waitForDatagrams(1));
        QCOMPARE(second.received.at(0), kRequest + "stored\" sv_privateclients");
        QVERIFY(first.received.isEmpty());
        QVERIFY(messages.isEmpty());
    }

    void unreachableStoreIsSaidOnceAndGoStillGoes()
    {
        LateStore t;
        UdpPeer server;
        Form1 w(t.platform, t.dir.path());
        w.show();
        QTRY_COMPARE(t.platform.store.heldReads(), 4);
        w.controls().Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        t.platform.store.setAvailable(false);
        t.platform.store.answerHeld();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QStringLiteral("credential store")));
        QVERIFY(w.timer1().isActive()); // with the empty password the box holds
    }
};

QTEST_MAIN(TestForm1LateStore)
#include "tst_form1_latestore.moc"
