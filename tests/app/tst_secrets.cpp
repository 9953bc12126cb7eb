// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Passwords go to the server and to the credential store, nowhere else; and text that players choose
// never changes the command that goes out.
#include "Form1.h"
#include "MessageRecorder.h"
#include "UdpPeer.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "settings/FolderCredentialStore.h"
#include "Form1Controls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace keldrin;
using keldrin::test::UdpPeer;

namespace {

/// Sends everything written to standard output and error, by any code, to a file until destroyed.
class CapturedOutput
{
public:
    // Works on the descriptors, not on the C or Qt streams, so writes that bypass stdio are caught
    // as well. The two duplicates keep the real output reachable until restore() puts it back.
    CapturedOutput()
    {
        m_file.open();
        // Text buffered before this point belongs to the terminal. Without the flush it would come
        // out after the switch and count as captured.
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(STDOUT_FILENO);
        m_savedErr = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedOutput() { restore(); }
    /// Everything captured; output goes to the terminal again from here on.
    QByteArray take()
    {
        // Comes before the read, because restore() pushes the last buffered text into the file.
        restore();
        // A second handle opened by name starts reading at offset 0. The redirected descriptors
        // share m_file's offset, which the captured writes have moved on.
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    void restore()
    {
        // -1 marks output that is already restored, so the destructor does nothing after take()
        // and no descriptor is closed twice.
        if (m_savedOut < 0)
            return;
        // Flushed while the descriptors still point at the file; after the dup2 calls this text
        // would reach the terminal and be missing from the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, STDOUT_FILENO);
        dup2(m_savedErr, STDERR_FILENO);
        close(m_savedOut);
        close(m_savedErr);
        m_savedOut = m_savedErr = -1;
    }
    // The destructor's body runs before the members are destroyed, so output is back on the
    // terminal before this temporary file is removed.
    QTemporaryFile m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
};

const QByteArray kRequest("\xFF\xFF\xFF\xFF\x02rcon \"");

/// The command of an rcon request sent with password, or "<not a request>".
QByteArray commandOf(const QByteArray& datagram, const QByteArray& password)
{
    // With password pw, a datagram of kRequest, then pw, a quote, a space and status gives back
    // "status". Any other password or header gives the marker, which matches no expected command.
    const QByteArray prefix = kRequest + password + "\" ";
    return datagram.startsWith(prefix) ? datagram.mid(prefix.size()) : QByteArray("<not a request>");
}

// The match is on the whole command: "sv_privateclients" gets a value, while "sv_privateclients 2"
// is a setting and gets the empty text at the end.
QByteArray cvarAnswer(const QByteArray& command)
{
    if (command == "sv_privateclients")
        return "\"sv_privateClients\" is:\"0\" default:\"0\"\n";
    if (command == "sv_maxclients")
        return "\"sv_maxclients\" is:\"8\" default:\"1\"\n";
    if (command == "sv_maplist")
        return "\"sv_maplist\" is:\"obj/obj_team2\" default:\"\"\n";
    return {};
}

/// Runs the window's ticks by hand, answering every request as the server would, until the queue
/// is empty. Returns the commands the server received, in order.
QList<QByteArray> serve(Form1& w, UdpPeer& server, const QByteArray& password,
                        const std::function<QByteArray(const QByteArray&)>& answer)
{
    QList<QByteArray> commands;
    // The limit of 60 ticks ends the loop if the queue never drains; the caller's comparison of
    // the commands then fails instead of the test hanging.
    for (int tick = 0; tick < 60 && !w.queue().isEmpty(); ++tick) {
        // Counted before the tick, so the wait below is for a datagram that this tick caused.
        const int before = int(server.received.size());
        w.Timer1_Timer();
        // A tick that brings no datagram within two seconds uses up one of the 60, and the next
        // one is tried.
        if (!server.waitForDatagrams(before + 1, 2000))
            continue;
        const QByteArray command = commandOf(server.received.last(), password);
        commands << command;
        server.replyText(answer(command));
        // The next tick must not come before the window has taken this reply, or it would find the
        // head still waiting. If the reply is not taken in time, the commands so far are returned.
        if (!QTest::qWaitFor([&] { return !w.queue().headSent(); }, 2000))
            break;
    }
    return commands;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One client line as the server lays it out.
QByteArray statusRow(int slot, const QByteArray& name, const QByteArray& address)
{
    // The widths follow the dashes in the table's heading: 3, 5, 4, 15, 7, 21, 5 and 5. A longer
    // name is not cut: the 21 characters of the first hostile name push the later columns six
    // places to the right.
    return QString::asprintf("%3d %5d %4d %-15s %7u %-21s %5u %5u", slot, 0, 50, name.constData(), 50u,
                             address.constData(), 777u, 25000u)
        .toLatin1();
}

} // namespace

// Both tests press Go, stop the window's timer and let serve() play the server, then compare the
// exact commands that arrived. Each data row builds its own server, platform, folder and window;
// the message recorder is the one thing they share, and init() empties it before each row.
class TestSecrets : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    void init() { messages.clear(); }

    void passwordsStayOutOfFilesAndOutput_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::newRow("credential store reachable") << true;
        QTest::newRow("credential store unreachable") << false;
    }
    void passwordsStayOutOfFilesAndOutput()
    {
        QFETCH(bool, storeAvailable);
        const QByteArray rcon = "Rc0n-s3cret";
        const QByteArray join = "J0in-s3cret";
        const QByteArray reserved = "Pr1v-s3cret";
        const QByteArray match = "M4tch-s3cret";
        const QList<QByteArray> secrets {rcon, join, reserved, match};

        UdpPeer server;
        FakePlatform platform;
        // Decided before the window exists, so that whatever it asks of the store while starting
        // meets this state.
        platform.store.setAvailable(storeAvailable);
        QTemporaryDir dir;
        QList<QByteArray> commands;
        QStringList queueShown;
        // Starts before the window is built, so its start-up output counts too. It is read before
        // the first comparison, which lets the test's own results reach the terminal.
        CapturedOutput output;
        {
            // The window lives in an inner block: what it prints or writes while closing and being
            // destroyed is then included in the searches below.
            Form1 w(platform, dir.path());
            w.show();
            Form1Controls& ui = w.controls();
            ui.Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
            // Typed key by key, as a user would, because setText() does not emit textEdited.
            QTest::keyClicks(ui.Rconpassword, QString::fromLatin1(rcon));
            QTest::keyClicks(ui.password, QString::fromLatin1(join));
            QTest::keyClicks(ui.sv_privatepassword, QString::fromLatin1(reserved));
            QTest::keyClicks(ui.AmountPrivate, QStringLiteral("2"));
            QTest::keyClicks(ui.MatchPassword, QString::fromLatin1(match));

            QTest::mouseClick(ui.Command1, Qt::LeftButton); // Go
            w.timer1().stop(); // the test ticks by hand
            QTest::mouseClick(ui.Command7, Qt::LeftButton); // Set
            QTest::mouseClick(ui.Command10, Qt::LeftButton); // Lock
            // Read before the first tick, while all the lines are still waiting in the queue.
            const QAbstractItemModel* shown = ui.Queue->model();
            for (int row = 0; row < shown->rowCount(); ++row)
                queueShown << shown->index(row, 0).data(Qt::DisplayRole).toString();

            commands = serve(w, server, rcon, cvarAnswer);
            w.close();
        }
        const QByteArray printed = output.take();

        // The list shows one star for each character of a password: 11 for the join and reserved
        // ones, 12 for the match one.
        QCOMPARE(queueShown,
                 (QStringList {"sv_privateclients", "sv_maxclients", "sv_maplist", "status", "password ***********",
                               "sv_privatepassword ***********", "sv_privateclients 2", "restart",
                               "sv_privateclients 0", "password ************", "restart"}));
        // Every password was used: the rcon one on every request, the others in their commands. The
        // ticks may have polled with "status" once the queue ran dry.
        while (commands.size() > 11 && commands.last() == "status")
            commands.removeLast();
        // The same lines in the same order as shown, now with the real passwords: the stars belong
        // to the display and never reach the server.
        QCOMPARE(commands,
                 (QList<QByteArray> {"sv_privateclients", "sv_maxclients", "sv_maplist", "status", "password " + join,
                                     "sv_privatepassword " + reserved, "sv_privateclients 2", "restart",
                                     "sv_privateclients 0", "password " + match, "restart"}));

        QStringList files;
        // Hidden files and subfolders are searched too, so a password cannot go unnoticed in a
        // less obvious place.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Shows that the window did write its files; in an empty folder the search below would
        // pass without proving anything.
        QVERIFY(files.contains(dir.filePath("kr3.ini")));
        QVERIFY(files.contains(dir.filePath("BAN.txt")));
        for (const QString& path : std::as_const(files)) {
            const QByteArray bytes = fileBytes(path);
            for (const QByteArray& secret : secrets)
                QVERIFY2(!bytes.contains(secret), qPrintable(path + " holds a password"));
        }
        // The failure text does not quote the password, since it would itself be printed.
        for (const QByteArray& secret : secrets)
            QVERIFY2(!printed.contains(secret), "a password was printed");

        if (storeAvailable) {
            // The entry's name is made from the folder and the key, so the same folder must be
            // given here as to the window.
            QCOMPARE(platform.store.entries.value(
                         FolderCredentialStore::entryName(dir.path(), QStringLiteral("RconPassword"))),
                     QString::fromLatin1(rcon));
            QCOMPARE(platform.store.entries.value(
                         FolderCredentialStore::entryName(dir.path(), QStringLiteral("MatchPassword"))),
                     QString::fromLatin1(match));
        } else {
            QVERIFY(!messages.isEmpty()); // the user hears that passwords are kept for this run only
        }
    }

    void playerNamesNeverShapeCommands_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("stripped");
        // Quotes and semicolons go, the space stays: a, then rcon_password x, then b join up as
        // "arcon_password xb".
        QTest::newRow("quotes and semicolons")
            << QByteArray("a\";rcon_password x;\"b") << QByteArray("arcon_password xb");
        QTest::newRow("CR inside") << QByteArray("ev\ril\rquit") << QByteArray("evilquit");
        QTest::newRow("quote then CR") << QByteArray("\"\r;quit;\"") << QByteArray("quit");
    }
    void playerNamesNeverShapeCommands()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, stripped);
        const QByteArray password = "pw";
        UdpPeer server;
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        w.show();
        Form1Controls& ui = w.controls();
        // Banning the hostile player's address makes the window build the announcement and the
        // kick by itself, with the name in the announcement.
        ui.Bans->addItem(QStringLiteral("10.9.8.7"));
        ui.Server->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        ui.Rconpassword->setText(QString::fromLatin1(password));

        // Slot 2 is a bystander who must not be kicked; slot 5 has the banned address and the
        // hostile name.
        const QByteArray table = "map: obj/obj_team2\n"
                                 "num score ping name            lastmsg address               qport rate  \n"
                                 "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
            + statusRow(2, "Friend", "127.0.0.1:51000") + "\n" + statusRow(5, name, "10.9.8.7:27960") + "\n\n";
        int statusReplies = 0;
        const auto answer = [&](const QByteArray& command) {
            if (command == "status") {
                // Once only: the kicks follow from this table, and the player stays listed for the
                // double click below.
                return ++statusReplies == 1 ? table : QByteArray("map: obj/obj_team2\n");
            }
            return cvarAnswer(command);
        };
        QTest::mouseClick(ui.Command1, Qt::LeftButton); // Go
        w.timer1().stop();
        QList<QByteArray> commands = serve(w, server, password, answer);
        // One table was served, so the announcement and the kick below both stem from it.
        QCOMPARE(statusReplies, 1);

        // The banned player's line: find it in the list and ask for its user information.
        QTreeWidgetItem* row = nullptr;
        // Looked up by the slot number in column 0, so the test does not depend on the order of
        // the rows.
        for (int i = 0; i < ui.ListView1->topLevelItemCount(); ++i) {
            if (ui.ListView1->topLevelItem(i)->text(0) == QLatin1String("5"))
                row = ui.ListView1->topLevelItem(i);
        }
        QVERIFY(row);
        // The list keeps the name as the server sent it, quotes and carriage returns included; the
        // stripping is done for commands alone.
        QCOMPARE(row->text(2).toLatin1(), name);
        ui.ListView1->setCurrentItem(row);
        // Called directly, it acts on the current item, which is why the row is made current
        // first.
        w.ListView1_DblClick();
        commands += serve(w, server, password, [](const QByteArray&) { return QByteArray("userinfo\n--------\n"); });

        // The name appears stripped and inside quotes; the kick names the slot number and holds no
        // text of the player's choosing.
        QCOMPARE(commands,
                 (QList<QByteArray> {"sv_privateclients", "sv_maxclients", "sv_maplist", "status",
                                     "say \"kicking :" + stripped + " for Banned IP !\"", "clientkick 5",
                                     "dumpuser \"" + stripped + "\""}));
        // Each datagram carries exactly one command: nothing after it that a server could read as more.
        for (const QByteArray& datagram : std::as_const(server.received)) {
            // commandOf() keeps all bytes after the prefix, so a trailing newline or zero byte
            // would be seen here as well.
            const QByteArray command = commandOf(datagram, password);
            QVERIFY2(!command.contains('\n') && !command.contains('\r') && !command.contains('\0')
                         && !command.contains(';'),
                     command.constData());
        }
    }
};

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
