// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's additions driven as a user does: typed boxes with their history, saved servers,
// bans typed by hand and copying from the player list, with a UDP peer playing the server.
#include "Form1.h"
#include "MessageBox.h"
#include "MessageRecorder.h"
#include "SavedServersMenu.h"
#include "UdpPeer.h"
#include "link/SendQueue.h"
#include "session/ServerWatch.h"
#include "platform/fake/FakePlatform.h"
#include "settings/FolderCredentialStore.h"
#include "Form1Controls.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace keldrin;
using namespace keldrin::test;

namespace {

// Checks the window by what it leaves behind: the text of its boxes, its queue, the datagrams a
// peer gets, the files in a temporary folder and the entries of the fake platform's store. Tests
// about saving close a window and then compare the files byte for byte, some of them opening a
// second window on the same folder to see what comes back. connectWithSlots() has to run before a
// status reply is sent, as it gives the window its slot count. A file that cannot be opened reads
// as "<missing>", which keeps it apart from an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces a box's text as a user does: select all, type over it.
void typeOver(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Deleting first means that an empty text clears the box too, where typing alone would leave
    // the old text selected.
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The box keeps its text after Return, so each entry depends on typeOver() clearing the previous
// one.
void enter(QLineEdit* box, const QString& text)
{
    typeOver(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Remember this server... from the servers' menu, name typed and Enter; the panel may refuse it.
void typeRememberedName(Form1& w, const QString& name)
{
    QMenu* menu = openServersMenu(w);
    QVERIFY(menu);
    QVERIFY(clickItem(menu, QStringLiteral("Remember this server")));
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
    QTRY_VERIFY(box->isVisible());
    QTest::keyClicks(box, name);
    QTest::keyClick(box, Qt::Key_Return);
}

void rememberServer(Form1& w, const QString& name)
{
    typeRememberedName(w, name);
    QTRY_VERIFY(!w.findChild<QLineEdit*>(QStringLiteral("SavedServerName"))->isVisible());
}

// Go to the peer, which answers the first query with the number of slots.
void connectWithSlots(Form1& w, UdpPeer& server, int slotCount)
{
    typeOver(w.controls().Server, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
    // The timer is stopped and the one tick made by hand, so that a single query is on its way
    // when the peer answers.
    w.timer1().stop();
    w.Timer1_Timer();
    // Counts from the peer's start, so the server passed in must not have received anything
    // before.
    QVERIFY(server.waitForDatagrams(1));
    server.replyText("\"sv_maxclients\" is:\"" + QByteArray::number(slotCount) + "\"\n");
    // Waits until the reply has been handled, so the caller can send a status reply next. The cast
    // matches the type of maxClients, as QCOMPARE needs both sides alike.
    QTRY_COMPARE(w.state().maxClients, qint16(slotCount));
}

// Wraps rows in the head of a status table. They bring their own line ends, and the one added here
// leaves an empty line as the end of the table.
QByteArray status(const QByteArray& rows)
{
    return "map: obj/obj_team1\n"
           "num score ping name            lastmsg address               qport rate  \n"
           "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
        + rows + "\n";
}

} // namespace

class TestForm1Additions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Any message box fails a test by default. Tests that expect a report set up a
        // MessageRecorder and check what it collected.
        MessageBox::setTestSink([](const QString& m) { QFAIL(qPrintable("unexpected message: " + m)); });
    }
    void cleanup() { MessageBox::setTestSink({}); }

    void typedBoxesKeepTheirHistoryAcrossARestart()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        {
            // The scope ends the first window's life before its files are read and a second one is
            // opened on them.
            Form1 w(platform, dir.path());
            w.show();
            QLineEdit* raw = w.controls().Text1;
            QLineEdit* say = w.controls().ConsoleSay;
            enter(raw, QStringLiteral("status"));
            enter(raw, QStringLiteral("rconPassword s3cret"));
            enter(raw, QStringLiteral("sv_maplist"));
            enter(raw, QStringLiteral("sv_maplist"));
            enter(say, QStringLiteral("hello all"));
            // Enter still queues every line and keeps the text.
            QCOMPARE(w.queue().entries(),
                     (QStringList {"status", "rconPassword s3cret", "sv_maplist", "sv_maplist", "say \"hello all\""}));
            QCOMPARE(raw->text(), QStringLiteral("sv_maplist"));

            // The history holds status, the password line and sv_maplist, the repeat counting
            // once. The box still shows sv_maplist, so the first Up goes to the line before it.
            // The third Up stays on the oldest line, and the last Down goes past the newest to an
            // empty box.
            const QStringList expected {"rconPassword s3cret", "status",     "status",
                                        "rconPassword s3cret", "sv_maplist", ""};
            QStringList shown;
            for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
                QTest::keyClick(raw, key);
                shown << raw->text();
            }
            QCOMPARE(shown, expected);
            // Each box has its own lines.
            QTest::keyClick(say, Qt::Key_Up);
            QCOMPARE(say->text(), QStringLiteral("hello all"));
            // With a single line in the history, a second Up has nowhere to go and leaves the text
            // alone.
            QTest::keyClick(say, Qt::Key_Up);
            QCOMPARE(say->text(), QStringLiteral("hello all"));
            QTest::keyClick(say, Qt::Key_Down);
            QCOMPARE(say->text(), QString());
            w.close();
        }
        // The password line could be stepped back to during the run but is not written, and the
        // repeated sv_maplist is there once.
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("RawCommandHistory.txt"))),
                 QByteArray("status\r\nsv_maplist\r\n"));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("ConsoleSayHistory.txt"))), QByteArray("hello all\r\n"));

        Form1 again(platform, dir.path());
        again.show();
        QLineEdit* raw = again.controls().Text1;
        raw->setFocus();
        QTest::keyClick(raw, Qt::Key_Up);
        QCOMPARE(raw->text(), QStringLiteral("sv_maplist"));
        // One step leads from sv_maplist straight to status: the password line between them did
        // not survive the restart.
        QTest::keyClick(raw, Qt::Key_Up);
        QCOMPARE(raw->text(), QStringLiteral("status"));
    }

    // Only the line as the server would run it tells whether it carries a password: every command of
    // it, and the variable that a set command names. The line stays to step back to in this run.
    void passwordCommandsStayOutOfTheHistoryFiles_data()
    {
        QTest::addColumn<int>("box"); // 0 the raw command box, 1 the console say box
        QTest::addColumn<QString>("line");
        QTest::newRow("raw: set rconpassword") << 0 << "set rconpassword hunter2";
        // The variable's name has to be recognised whatever the case of its letters.
        QTest::newRow("raw: seta with the variable in capitals") << 0 << "seta RconPassword hunter2";
        QTest::newRow("raw: setu sv_privatepassword") << 0 << "setu sv_privatepassword hunter2";
        // Quotes around the command do not change what the server runs, so they must not hide it.
        QTest::newRow("raw: quoted command") << 0 << "\"rconpassword\" hunter2";
        // The first command is harmless; only a look at each part between semicolons finds the
        // password in the second.
        QTest::newRow("raw: second command after a semicolon") << 0 << "status; sets password hunter2";
        // The box sends its text as say "...", so the typed quote ends the message early: say
        // "gg"; rconpassword hunter2" is two commands.
        QTest::newRow("say: closes its quotes and chains a command") << 1 << "gg\"; rconpassword hunter2";
    }
    void passwordCommandsStayOutOfTheHistoryFiles()
    {
        QFETCH(int, box);
        QFETCH(QString, line);
        FakePlatform platform;
        QTemporaryDir dir;
        const QString file = dir.filePath(box == 0 ? QStringLiteral("RawCommandHistory.txt")
                                                   : QStringLiteral("ConsoleSayHistory.txt"));
        {
            Form1 w(platform, dir.path());
            w.show();
            QLineEdit* edit = box == 0 ? w.controls().Text1 : w.controls().ConsoleSay;
            // Harmless lines before and after the one under test show that it alone is left out
            // and that the others keep their order.
            enter(edit, QStringLiteral("fraglimit 30"));
            enter(edit, line);
            enter(edit, QStringLiteral("timelimit 20"));
            // The box still shows timelimit 20, the newest line, so a single Up reaches the one
            // before it.
            QTest::keyClick(edit, Qt::Key_Up);
            QCOMPARE(edit->text(), line);
            w.close();
        }
        QCOMPARE(fileBytes(file), QByteArray("fraglimit 30\r\ntimelimit 20\r\n"));
    }

    // A file of the additions that exists but cannot be read at start (another program holds it) is
    // left as it is at the end of the run, even when it can be written by then, and the shut-down
    // report names it; the other files are saved as usual. A saved server remembered in such a run
    // leaves no password in the store, and the store entries of the servers in the file stay.
    void fileUnreadableAtStartIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("saved servers") << "SavedServers.txt";
        QTest::newRow("raw command history") << "RawCommandHistory.txt";
        QTest::newRow("console say history") << "ConsoleSayHistory.txt";
    }
    void fileUnreadableAtStartIsLeftAsItWas()
    {
        QFETCH(QString, file);
        test::MessageRecorder messages;
        FakePlatform platform;
        QTemporaryDir dir;
        // The names of the servers' entries in the platform's store.
        const auto entry = [&dir](const char* name) {
            return FolderCredentialStore::entryName(dir.path(), SavedServers::credentialKey(QLatin1String(name)));
        };
        const QString alpha = entry("Alpha");
        const QString bravo = entry("Bravo");
        const QString charlie = entry("Charlie");
        platform.store.entries.insert(alpha, QStringLiteral("alpha-pw"));
        platform.store.entries.insert(bravo, QStringLiteral("bravo-pw"));
        const QMap<QString, QByteArray> before {
            {QStringLiteral("SavedServers.txt"), "Alpha\t10.0.0.1:12203\r\nBravo\t10.0.0.2:12203\r\n"},
            {QStringLiteral("RawCommandHistory.txt"), "status\r\nsv_maplist\r\n"},
            {QStringLiteral("ConsoleSayHistory.txt"), "gg\r\n"},
        };
        const QMap<QString, QByteArray> thisRun {
            {QStringLiteral("SavedServers.txt"),
             "\xEF\xBB\xBF"
             "Charlie\t127.0.0.1:12203\twatch\r\n"},
            {QStringLiteral("RawCommandHistory.txt"), "dumpuser 3\r\n"},
            {QStringLiteral("ConsoleSayHistory.txt"), "hello all\r\n"},
        };
        // A folder standing where the file is: it exists and cannot be read, even for root.
        QVERIFY(QDir(dir.path()).mkdir(file));
        {
            Form1 w(platform, dir.path());
            w.show();
            // Whatever held the file lets go of it during the run.
            QVERIFY(QDir(dir.filePath(file)).removeRecursively());
            QFile old(dir.filePath(file));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(before.value(file));
            old.close();

            enter(w.controls().Text1, QStringLiteral("dumpuser 3"));
            enter(w.controls().ConsoleSay, QStringLiteral("hello all"));
            typeOver(w.controls().Server, QStringLiteral("127.0.0.1:12203"));
            typeOver(w.controls().Rconpassword, QStringLiteral("charlie-pw"));
            rememberServer(w, QStringLiteral("Charlie"));
            w.close();
        }
        for (const QString& name : before.keys())
            QCOMPARE(fileBytes(dir.filePath(name)), name == file ? before.value(name) : thisRun.value(name));
        QCOMPARE(platform.store.entries.value(alpha), QStringLiteral("alpha-pw"));
        QCOMPARE(platform.store.entries.value(bravo), QStringLiteral("bravo-pw"));
        QCOMPARE(platform.store.entries.contains(charlie), file != QLatin1String("SavedServers.txt"));

        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("could not be read at start")), qPrintable(messages.first()));
        const QStringList lines = messages.first().split(u'\n');
        for (const QString& name : before.keys())
            QCOMPARE(lines.contains(name), name == file);
    }

    // SavedServers.txt cannot be written at shut-down (the folder turned read-only, say): a server it
    // still holds keeps its password in the store though it was forgotten, and a server remembered in
    // the run leaves no entry behind. The report names the file.
    void savedServersNotWrittenLeaveTheStoreAlone()
    {
        test::MessageRecorder messages;
        FakePlatform platform;
        QTemporaryDir dir;
        const QString alpha
            = FolderCredentialStore::entryName(dir.path(), SavedServers::credentialKey(QStringLiteral("Alpha")));
        platform.store.entries.insert(alpha, QStringLiteral("alpha-pw"));
        const QString file = dir.filePath(QStringLiteral("SavedServers.txt"));
        {
            // The scope closes the file, so its content is written out before the window reads it.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("Alpha\t10.0.0.1:12203\r\n");
        }
        {
            // Alpha is read from the file here, before a folder takes the file's place; otherwise
            // the menu would have no Alpha to forget.
            Form1 w(platform, dir.path());
            w.show();
            // A folder standing where the file goes makes its saves fail, even for root: the one at
            // each change and the one at shut-down.
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("SavedServers.txt")));
            typeOver(w.controls().Server, QStringLiteral("127.0.0.1:12203"));
            typeOver(w.controls().Rconpassword, QStringLiteral("bravo-pw"));
            rememberServer(w, QStringLiteral("Bravo"));
            QMenu* menu = openServersMenu(w);
            QVERIFY(clickItem(menu, QStringLiteral("Forget")));
            QMenu* forget = actionStartingWith(menu, QStringLiteral("Forget"))->menu();
            // clickItem() refuses a menu that is not visible, so the submenu has to be open first.
            QTRY_VERIFY(forget->isVisible());
            QVERIFY(clickItem(forget, QStringLiteral("Alpha")));
            w.close();
        }
        QCOMPARE(platform.store.entries.value(alpha), QStringLiteral("alpha-pw"));
        QVERIFY(!platform.store.entries.contains(
            FolderCredentialStore::entryName(dir.path(), SavedServers::credentialKey(QStringLiteral("Bravo")))));
        // Remembering Bravo, forgetting Alpha and closing all fail to save, yet there is one
        // message for all of it.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("could not be saved")), qPrintable(messages.first()));
        QVERIFY(messages.first().split(u'\n').contains(QStringLiteral("SavedServers.txt")));
    }

    void savedServersFillTheBoxesAndGoUsesThem()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        UdpPeer server;
        UdpPeer otherServer;
        const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
        const QString otherAddress = QStringLiteral("127.0.0.1:%1").arg(otherServer.port());
        {
            Form1 w(platform, dir.path());
            // The servers remembered here are watched: their polls must not mix with the window's.
            w.serverWatch().setAutoTick(false);
            w.show();
            typeOver(w.controls().Server, address);
            typeOver(w.controls().Rconpassword, QStringLiteral("alpha-pw"));
            rememberServer(w, QStringLiteral("Alpha"));
            // Written at once, watched unless the panel's box is unticked.
            QCOMPARE(fileBytes(dir.filePath(QStringLiteral("SavedServers.txt"))),
                     QByteArray("\xEF\xBB\xBF") + ("Alpha\t" + address + "\twatch\r\n").toUtf8());
            // A second name for the same server is refused: it would be polled twice.
            typeRememberedName(w, QStringLiteral("Alpha2"));
            auto* second = w.findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("RememberServerHint"))->text(),
                     QStringLiteral("This server is saved already, as Alpha."));
            QTest::keyClick(second, Qt::Key_Escape);
            QTRY_VERIFY(!second->isVisible());
            typeOver(w.controls().Server, otherAddress);
            typeOver(w.controls().Rconpassword, QStringLiteral("bravo-pw"));
            rememberServer(w, QStringLiteral("Bravo"));
            // Refused without a name, and said beside the box.
            QMenu* menu = openServersMenu(w);
            QVERIFY(clickItem(menu, QStringLiteral("Remember this server")));
            auto* name = w.findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
            QTRY_VERIFY(name->isVisible());
            QTest::keyClick(name, Qt::Key_Return);
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("RememberServerHint"))->text(),
                     QStringLiteral("Type a name first."));
            QTest::keyClick(name, Qt::Key_Escape);
            QTRY_VERIFY(!name->isVisible());
            w.close();
        }
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("SavedServers.txt"))),
                 QByteArray("\xEF\xBB\xBF")
                     + ("Alpha\t" + address + "\twatch\r\nBravo\t" + otherAddress + "\twatch\r\n").toUtf8());

        Form1 w(platform, dir.path());
        w.serverWatch().setAutoTick(false);
        w.show();
        typeOver(w.controls().Server, QStringLiteral("elsewhere:1"));
        QByteArray sent;
        for (const auto& [name, peer] : {std::pair {QStringLiteral("Alpha"), &server}, {QStringLiteral("Bravo"), &otherServer}}) {
            chooseServer(w, name);
            QCOMPARE(w.controls().Server->text(), QStringLiteral("127.0.0.1:%1").arg(peer->port()));
            QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
            w.timer1().stop();
            w.Timer1_Timer();
            QVERIFY(peer->waitForDatagrams(peer->received.size() + 1));
            sent += peer->received.last() + '\n';
        }
        QCOMPARE(sent,
                 QByteArray("\xFF\xFF\xFF\xFF\x02rcon \"alpha-pw\" sv_privateclients\n"
                            "\xFF\xFF\xFF\xFF\x02rcon \"bravo-pw\" sv_privateclients\n"));

        QMenu* menu = openServersMenu(w);
        QVERIFY(clickItem(menu, QStringLiteral("Forget")));
        QMenu* forget = actionStartingWith(menu, QStringLiteral("Forget"))->menu();
        QTRY_VERIFY(forget->isVisible());
        QVERIFY(clickItem(forget, QStringLiteral("Alpha")));
        w.close();
        const QByteArray file = fileBytes(dir.filePath(QStringLiteral("SavedServers.txt")));
        QCOMPARE(file, QByteArray("\xEF\xBB\xBF") + ("Bravo\t" + otherAddress + "\twatch\r\n").toUtf8());
        QVERIFY(!fileBytes(dir.filePath(QStringLiteral("kr3.ini"))).contains("-pw"));
        QVERIFY(!platform.store.entries.contains(
            FolderCredentialStore::entryName(dir.path(), SavedServers::credentialKey(QStringLiteral("Alpha")))));
        QCOMPARE(platform.store.entries.value(FolderCredentialStore::entryName(
                     dir.path(), SavedServers::credentialKey(QStringLiteral("Bravo")))),
                 SavedServers::entryText(otherAddress, QStringLiteral("bravo-pw")));
    }

    // A saved server pointed at another address takes its new password along at once: neither a kill
    // right after nor a run without the credential store leaves the old password to go to the new
    // address. Where the store cannot tell, the server has no password.
    void repointedServerNeverTakesTheOldPassword_data()
    {
        QTest::addColumn<bool>("storeReachable"); // in the run that points it elsewhere
        QTest::addColumn<QString>("password"); // the server's password in the next run
        QTest::newRow("killed right after") << true << "new-pw";
        QTest::newRow("a run without the credential store") << false << "";
    }
    void repointedServerNeverTakesTheOldPassword()
    {
        QFETCH(bool, storeReachable);
        QFETCH(QString, password);
        test::MessageRecorder messages;
        FakePlatform platform;
        QTemporaryDir dir;
        UdpPeer oldServer;
        UdpPeer newServer;
        const QString newAddress = QStringLiteral("127.0.0.1:%1").arg(newServer.port());
        {
            Form1 w(platform, dir.path());
            w.serverWatch().setAutoTick(false);
            w.show();
            typeOver(w.controls().Server, QStringLiteral("127.0.0.1:%1").arg(oldServer.port()));
            typeOver(w.controls().Rconpassword, QStringLiteral("old-pw"));
            rememberServer(w, QStringLiteral("alpha"));
            w.close();
        }
        platform.store.setAvailable(storeReachable);
        {
            auto w = std::make_unique<Form1>(platform, dir.path());
            w->serverWatch().setAutoTick(false);
            w->show();
            // Unreachable, the store is found so at start and said once.
            QTRY_VERIFY(!w->passwordsPending());
            QCOMPARE(messages.size(), storeReachable ? 0 : 1);
            typeOver(w->controls().Server, newAddress);
            typeOver(w->controls().Rconpassword, QStringLiteral("new-pw"));
            rememberServer(*w, QStringLiteral("alpha"));
            QVERIFY(fileBytes(dir.filePath(QStringLiteral("SavedServers.txt"))).contains(newAddress.toLatin1()));
            if (!storeReachable)
                w->close();
            // Reachable, the run ends here as if killed: the window is gone without closing.
        }
        messages.clear();
        platform.store.setAvailable(true);

        Form1 w(platform, dir.path());
        w.serverWatch().setAutoTick(false);
        w.show();
        QTest::mouseClick(w.controls().Command3, Qt::LeftButton); // the expanded view, with the servers
        QTreeWidget* rows = w.controls().ServerList;
        QTRY_COMPARE(rows->topLevelItemCount(), 1);
        QTRY_VERIFY(rows->topLevelItem(0)->text(1) != QLatin1String("waiting for its password"));
        if (password.isEmpty())
            QCOMPARE(rows->topLevelItem(0)->text(1), QStringLiteral("no password stored"));
        chooseServer(w, QStringLiteral("alpha"));
        QCOMPARE(w.controls().Server->text(), newAddress);
        QCOMPARE(w.controls().Rconpassword->text(), password);
        for (int i = 0; i < 3; ++i)
            w.serverWatch().tick();
        QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
        w.timer1().stop();
        w.Timer1_Timer();
        QVERIFY(newServer.waitForDatagrams(1));
        QTest::qWait(50);
        for (const QByteArray& datagram : std::as_const(newServer.received))
            QVERIFY2(!datagram.contains("old-pw"), datagram.constData());
        w.close();
        QCOMPARE(messages, QStringList());
    }

    // Credential Manager does not tell target names apart by letter case: two such names would share
    // one password, so the second is refused in the panel and nothing of it is kept.
    void nameInOtherLetterCaseIsRefused()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.serverWatch().setAutoTick(false);
        w.show();
        typeOver(w.controls().Server, QStringLiteral("127.0.0.1:12203"));
        typeOver(w.controls().Rconpassword, QStringLiteral("alpha-pw"));
        rememberServer(w, QStringLiteral("Alpha"));
        typeOver(w.controls().Server, QStringLiteral("127.0.0.1:12204"));
        typeOver(w.controls().Rconpassword, QStringLiteral("other-pw"));
        typeRememberedName(w, QStringLiteral("ALPHA"));
        auto* name = w.findChild<QLineEdit*>(QStringLiteral("SavedServerName"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("RememberServerHint"))->text(),
                 QStringLiteral("Alpha is saved already: a name may not differ from another in letter case alone."));
        QVERIFY(name->isVisible());
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_VERIFY(!name->isVisible());
        w.close();
        QVERIFY(!fileBytes(dir.filePath(QStringLiteral("SavedServers.txt"))).contains("12204"));
        for (auto entry = platform.store.entries.cbegin(); entry != platform.store.entries.cend(); ++entry) {
            if (entry.key().contains(SavedServers::credentialKey({})))
                QVERIFY2(!entry.value().contains(QLatin1String("other-pw")), qPrintable(entry.key()));
        }
    }

    void bansTypedByHandKickRanges()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        UdpPeer server;
        Form1 w(platform, dir.path());
        w.show();
        QLineEdit* box = w.controls().BanEntry;
        QLabel* hint = w.controls().BanEntryHint;
        // A bare star would match every address, so it is refused and must not reach the list.
        enter(box, QStringLiteral("*"));
        QCOMPARE(hint->text(), QStringLiteral("Refused: bans everyone"));
        typeOver(box, QStringLiteral("10.0.0.*"));
        QTest::mouseClick(w.controls().BanAdd, Qt::LeftButton);
        // The spaces around the text are typed on purpose: the entry in the list has to come out
        // without them.
        typeOver(box, QStringLiteral(" 2001:db8:* "));
        QTest::mouseClick(w.controls().BanAdd, Qt::LeftButton);
        // Entered with Return this time, where the first was added with the button: a repeat is
        // refused whichever way it comes.
        enter(box, QStringLiteral("10.0.0.*"));
        QCOMPARE(hint->text(), QStringLiteral("Refused: already there"));
        QCOMPARE(w.controls().Bans->count(), 2);
        QCOMPARE(w.controls().Bans->item(1)->text(), QStringLiteral("2001:db8:*"));

        connectWithSlots(w, server, 8);
        // Near and Far both begin with 10.0.0. and match, though one ends in 7 and the other in
        // 70; Other, in 10.0.1, does not. Six has to lose its brackets and port before 2001:db8::5
        // can match 2001:db8:*.
        server.replyText(status("  0     0   50 Near             0 10.0.0.7:1          1 25000\n"
                                "  1     0   50 Far              0 10.0.0.70:1         1 25000\n"
                                "  2     0   50 Other            0 10.0.1.7:1          1 25000\n"
                                "  3     0   50 Six              0 [2001:db8::5]:1     1 25000\n"));
        // Slot 3 is the last row of the table, so once its kick is queued the earlier rows have
        // been dealt with.
        QTRY_VERIFY(w.queue().entries().contains(QStringLiteral("clientkick 3")));
        QStringList kicks = w.queue().entries().filter(QStringLiteral("clientkick"));
        QCOMPARE(kicks, (QStringList {"clientkick 0", "clientkick 1", "clientkick 3"}));
    }

    void copyFromThePlayerList()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        UdpPeer server;
        Form1 w(platform, dir.path());
        w.show();
        connectWithSlots(w, server, 4);
        // The name has spaces, quotes, a semicolon and ^ marks, none of which may be lost or cut
        // when it is copied.
        server.replyText(status("  2     0   87 ^1Bad ^7\"Guy\";   0 10.0.0.7:27960      1 25000\n"));
        QTreeWidget* list = w.controls().ListView1;
        // Row 2 may not exist yet while this is retried, so the item is checked for null before
        // its text is read.
        QTRY_COMPARE(list->topLevelItem(2) ? list->topLevelItem(2)->text(3) : QString(), QStringLiteral("10.0.0.7"));

        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // The clipboard was just emptied, so any text in it now would have come from this key
        // press.
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString()); // nothing selected
        const QPoint row = list->visualItemRect(list->topLevelItem(2)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        // The row's four columns joined by tabs, with the name as the server sent it and the
        // address without its port.
        QCOMPARE(clipboard->text(), QStringLiteral("2\t87\t^1Bad ^7\"Guy\";\t10.0.0.7"));

        auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuMenu"));
        for (const QString& item : {QStringLiteral("Copy name"), QStringLiteral("Copy address")}) {
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row);
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(clickItem(menu, item));
            QCOMPARE(clipboard->text(),
                     item == QLatin1String("Copy name") ? QStringLiteral("^1Bad ^7\"Guy\";")
                                                        : QStringLiteral("10.0.0.7"));
        }
        // Copying sends nothing and queues nothing.
        QCOMPARE(w.queue().entries().filter(QStringLiteral("clientkick")), QStringList());
    }
};

// The include below is needed because the class with Q_OBJECT is defined in this source file, not
// in a header.
QTEST_MAIN(TestForm1Additions)
#include "tst_form1_additions.moc"
