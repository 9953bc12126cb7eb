// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../settings/TestFiles.h"
#include "Form1.h"
#include "records/PlayerRecords.h"
#include "MessageRecorder.h"
#include "UdpPeer.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "settings/FolderCredentialStore.h"
#include "Form1Controls.h"

#include <QCheckBox>
#include <algorithm>
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QTreeWidget>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QListView>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace keldrin;
using keldrin::test::fileBytes;
using keldrin::test::putFile;
using keldrin::test::UdpPeer;

namespace {

const QByteArray kStatus = "map: obj/obj_team1\n"
                           "num score ping name            lastmsg address               qport rate  \n"
                           "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
                           "  1     0 CNCT Mallory            1450 10.0.0.7:44585          777 99999\n"
                           "\n";

QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

/// What a control shows: a text box its text, a check box "0" or "1", a scroll bar its value.
QString shown(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->checkState() == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1");
    if (auto* bar = qobject_cast<QScrollBar*>(control))
        return QString::number(bar->value());
    return QStringLiteral("<unknown control>");
}

/// What a user can see or reach of the window: each control by name with its class, place, whether
/// it shows and can be used, what it holds; then the order Tab visits the controls.
QStringList describeWindow(Form1& w)
{
    QStringList out {QStringLiteral("window %1 x %2, %3").arg(w.width()).arg(w.height()).arg(w.windowTitle())};
    QList<QWidget*> controls;
    for (QWidget* c : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!c->isWindow())
            controls << c;
    }
    std::sort(controls.begin(), controls.end(),
              [](const QWidget* a, const QWidget* b) { return a->objectName() < b->objectName(); });
    for (QWidget* c : controls) {
        QStringList held;
        if (auto* edit = qobject_cast<QLineEdit*>(c))
            held << edit->text() << QString::number(edit->echoMode()) << QString::number(edit->maxLength());
        else if (auto* button = qobject_cast<QAbstractButton*>(c))
            held << button->text() << QString::number(button->isChecked());
        else if (auto* bar = qobject_cast<QScrollBar*>(c))
            held << QStringLiteral("%1 in %2..%3").arg(bar->value()).arg(bar->minimum()).arg(bar->maximum());
        else if (auto* label = qobject_cast<QLabel*>(c))
            held << label->text() << QString::number(label->pixmap().cacheKey() != 0);
        else if (auto* list = qobject_cast<QListWidget*>(c))
            held << items(list);
        else if (auto* tree = qobject_cast<QTreeWidget*>(c)) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                held << tree->topLevelItem(i)->text(0) + u'|' + tree->topLevelItem(i)->text(1) + u'|'
                        + QString::number(tree->topLevelItem(i)->checkState(0));
            for (int col = 0; col < tree->columnCount(); ++col)
                held << QString::number(tree->columnWidth(col));
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(c))
            held << text->toPlainText();
        else if (auto* view = qobject_cast<QListView*>(c))
            held << QString::number(view->model() ? view->model()->rowCount() : -1);
        else if (auto* bar = qobject_cast<QProgressBar*>(c))
            held << QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum());
        const QRect r = c->geometry();
        out << QStringLiteral("%1 %2 at %3,%4 %5x%6 shown %7 enabled %8 tip '%9' font %10: %11")
                   .arg(c->objectName(), QLatin1String(c->metaObject()->className()))
                   .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                   .arg(c->isVisibleTo(&w)).arg(c->isEnabled())
                   .arg(c->toolTip(), c->font().toString(), held.join(u','));
    }
    QStringList tab;
    for (QWidget* c = w.nextInFocusChain(); c != &w; c = c->nextInFocusChain()) {
        if (c->parentWidget() == &w && (c->focusPolicy() & Qt::TabFocus))
            tab << c->objectName();
    }
    out << QStringLiteral("tab: ") + tab.join(u' ');
    return out;
}

/// A settings folder with a value for every key and a line in every list file; one password in the
/// file as it was once kept, one in the credential store.
void fillEverySetting(const QString& folder, FakeCredentialStore& store)
{
    putFile(folder + QStringLiteral("/kr3.ini"),
            "[Main]\r\nServer=10.0.0.1:12203\r\nRconPassword=\r\nPassword=lockpw\r\nsv_privatePassword=\r\n"
            "AmountPrivate=4\r\nCheck1=1\r\nVScroll1=35\r\nVScroll2=7\r\nVScroll3=45\r\nVScroll4=410\r\n"
            "MatchPassword=\r\nCheck2=1\r\n");
    const char* lists[][2] = {{"F1.txt", "say one"}, {"F2.txt", "say two"}, {"F3.txt", "say three"},
                              {"MessageRotator.txt", "welcome"}, {"BAN.txt", "10.9.8.7"}};
    for (const auto& [file, line] : lists)
        putFile(folder + u'/' + QLatin1String(file), QByteArray(line) + "\r\n");
    store.entries.insert(FolderCredentialStore::entryName(folder, QStringLiteral("MatchPassword")),
                         QStringLiteral("matchpw"));
}

} // namespace

class TestForm1Settings : public QObject
{
    Q_OBJECT

    keldrin::test::MessageRecorder messages;

private Q_SLOTS:
    void init() { messages.clear(); }

    void firstStartCreatesTheSettingsFile()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        {
            Form1 w(platform, dir.path());
            QCOMPARE(fileBytes(dir.filePath("kr3.ini")),
                     QByteArray("[Main]\r\nServer=\r\nRconPassword=\r\nPassword=\r\nsv_privatePassword=\r\n"
                                "AmountPrivate=\r\nCheck1=\r\nVScroll1=\r\nVScroll2=\r\nVScroll3=\r\nVScroll4=\r\n"
                                "MatchPassword=\r\nCheck2=\r\n"));
            Form1Controls& ui = w.controls();
            QCOMPARE(ui.Server->text(), QString());
            QVERIFY(!ui.Check1->isChecked());
            QVERIFY(!ui.Check2->isChecked());
            QCOMPARE(ui.VScroll1->value(), 20);
            QCOMPARE(ui.VScroll2->value(), 120);
            QCOMPARE(ui.VScroll3->value(), 1);
            QCOMPARE(ui.VScroll4->value(), 100);
            for (QListWidget* list : {ui.F1, ui.F2, ui.F3, ui.MessageRotator, ui.Bans})
                QCOMPARE(list->count(), 0);
            QCOMPARE(items(ui.F4), QStringList {QStringLiteral("status")});
            w.close();
        }
        for (const char* name : {"F1.txt", "F2.txt", "F3.txt", "MessageRotator.txt", "BAN.txt"})
            QCOMPARE(fileBytes(dir.filePath(QLatin1String(name))), QByteArray());
        QVERIFY(!QFile::exists(dir.filePath("F4.txt")));
        QVERIFY(messages.isEmpty());
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        const QByteArray v127(127, 'v');
        QTest::newRow("127 characters arrive whole") << "Server=" + v127 << "Server" << QString::fromLatin1(v127);
        QTest::newRow("200 characters arrive as 127")
            << "Server=" + v127 + QByteArray(73, 'w') << "Server" << QString::fromLatin1(v127);
        QTest::newRow("text box in code page")
            << QByteArray("AmountPrivate=\xE9") << "AmountPrivate" << QString::fromUtf8("\xC3\xA9");
        QTest::newRow("Check1 1 ticks") << QByteArray("Check1=1") << "Check1"
                                        << "1";
        QTest::newRow("Check1 2 ticks") << QByteArray("Check1=2") << "Check1"
                                        << "1";
        QTest::newRow("Check1 abc stays clear") << QByteArray("Check1=abc") << "Check1"
                                                << "0";
        QTest::newRow("Check2 3 stays clear") << QByteArray("Check2=3") << "Check2"
                                              << "0";
        QTest::newRow("VScroll1 0 in range") << QByteArray("VScroll1=0") << "VScroll1"
                                             << "0";
        QTest::newRow("VScroll2 121 keeps 120") << QByteArray("VScroll2=121") << "VScroll2"
                                                << "120";
        QTest::newRow("VScroll4 5 keeps 100") << QByteArray("VScroll4=5") << "VScroll4"
                                              << "100";
        QTest::newRow("VScroll4 999 in range") << QByteArray("VScroll4=999") << "VScroll4"
                                               << "999";
        QTest::newRow("VScroll3 empty keeps 1") << QByteArray("VScroll3=") << "VScroll3"
                                                << "1";
    }
    void load()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        FakePlatform platform;
        QTemporaryDir dir;
        putFile(dir.filePath("kr3.ini"), "[Main]\r\n" + line + "\r\n");
        Form1 w(platform, dir.path());
        QCOMPARE(shown(w.findChild<QWidget*>(control)), expected);
    }

    void scrollBarChangeHandlingOnlyOnChange()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        Form1 w(platform, dir.path());
        QSignalSpy changes(w.controls().VScroll3, &QScrollBar::valueChanged);
        putFile(dir.filePath("kr3.ini"), "[Main]\r\nVScroll3=1\r\n");
        w.LoadSettings();
        QCOMPARE(changes.count(), 0);
        putFile(dir.filePath("kr3.ini"), "[Main]\r\nVScroll3=5\r\n");
        w.LoadSettings();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.controls().VScroll3->value(), 5);
    }

    void saveWritesWhatTheWindowHolds()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        putFile(dir.filePath("kr3.ini"), "; kept\r\n[Main]\r\nCheck1=abc\r\nVScroll2=60\r\n[Other]\r\nX=1\r\n");
        {
            Form1 w(platform, dir.path());
            Form1Controls& ui = w.controls();
            ui.Server->setText(QStringLiteral("10.0.0.1:12203"));
            ui.AmountPrivate->setText(QStringLiteral("2\r\nCheck2=1")); // a pasted line break stays out
            ui.Check2->setChecked(true);
            ui.VScroll4->setValue(250);
            ui.F1->addItems({QStringLiteral("say \"hi\""), QString()});
            ui.MessageRotator->addItem(QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
            ui.Bans->addItems({QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.4")});
            ui.F4->addItem(QStringLiteral("not stored"));
            w.close();
        }
        QCOMPARE(fileBytes(dir.filePath("kr3.ini")),
                 QByteArray("; kept\r\n[Main]\r\nCheck1=0\r\nVScroll2=60\r\nServer=10.0.0.1:12203\r\nRconPassword=\r\n"
                            "Password=\r\nsv_privatePassword=\r\nAmountPrivate=2Check2=1\r\nVScroll1=20\r\n"
                            "VScroll3=1\r\nVScroll4=250\r\nMatchPassword=\r\nCheck2=1\r\n[Other]\r\nX=1\r\n"));
        QCOMPARE(fileBytes(dir.filePath("F1.txt")), QByteArray("say \"hi\"\r\n\r\n"));
        QCOMPARE(fileBytes(dir.filePath("MessageRotator.txt")), QByteArray("caf\xE9 \x80\r\n"));
        QCOMPARE(fileBytes(dir.filePath("BAN.txt")), QByteArray("1.2.3.4\r\n1.2.3.4\r\n"));

        Form1 again(platform, dir.path());
        QCOMPARE(again.controls().Server->text(), QStringLiteral("10.0.0.1:12203"));
        QVERIFY(again.controls().Check2->isChecked());
        QCOMPARE(again.controls().VScroll4->value(), 250);
        QCOMPARE(items(again.controls().F1), (QStringList {QStringLiteral("say \"hi\""), QString()}));
        QCOMPARE(items(again.controls().MessageRotator), QStringList {QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")});
        QCOMPARE(again.controls().Bans->count(), 2);
        QCOMPARE(items(again.controls().F4), QStringList {QStringLiteral("status")});
    }

    void plainPasswordMovesIntoTheStore()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        putFile(dir.filePath("kr3.ini"), "[Main]\r\nRconPassword=plain secret\r\nMatchPassword=\r\n");
        platform.store.entries.insert(FolderCredentialStore::entryName(dir.path(), QStringLiteral("MatchPassword")),
                                      QStringLiteral("match secret"));
        {
            Form1 w(platform, dir.path());
            QCOMPARE(w.controls().Rconpassword->text(), QStringLiteral("plain secret"));
            QTRY_COMPARE(w.controls().MatchPassword->text(), QStringLiteral("match secret"));
            w.controls().password->setText(QStringLiteral("join secret"));
            w.close();
        }
        QCOMPARE(
            platform.store.entries.value(FolderCredentialStore::entryName(dir.path(), QStringLiteral("RconPassword"))),
            QStringLiteral("plain secret"));
        QCOMPARE(platform.store.entries.value(FolderCredentialStore::entryName(dir.path(), QStringLiteral("Password"))),
                 QStringLiteral("join secret"));
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY2(!fileBytes(dir.filePath(name)).contains("secret"), qPrintable(name));
        QVERIFY(fileBytes(dir.filePath("kr3.ini")).contains("\r\nRconPassword=\r\n"));

        Form1 again(platform, dir.path());
        QTRY_COMPARE(again.controls().Rconpassword->text(), QStringLiteral("plain secret"));
        QTRY_COMPARE(again.controls().password->text(), QStringLiteral("join secret"));
        QTRY_COMPARE(again.controls().MatchPassword->text(), QStringLiteral("match secret"));
        QVERIFY(messages.isEmpty());
    }

    // Two copies unpacked in two folders, one per server: neither sees nor overwrites the other's
    // password.
    void copiesInTwoFoldersKeepTheirOwnPasswords()
    {
        FakePlatform platform;
        QTemporaryDir folderA;
        QTemporaryDir folderB;
        // Starts the copy of folder, types over its rcon password (unless type is empty) and closes it;
        // returns the password it found at start.
        const auto run = [&](const QTemporaryDir& folder, const QString& type) {
            Form1 w(platform, folder.path());
            w.show();
            if (!QTest::qWaitFor([&] { return !w.passwordsPending(); }))
                return QStringLiteral("<no answer from the store>");
            const QString found = w.controls().Rconpassword->text();
            if (!type.isEmpty()) {
                QTest::keyClick(w.controls().Rconpassword, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w.controls().Rconpassword, type);
            }
            w.close();
            return found;
        };
        QCOMPARE(run(folderA, QStringLiteral("password A")), QString());
        QCOMPARE(run(folderB, QString()), QString());
        QCOMPARE(run(folderB, QStringLiteral("password B")), QString());
        QCOMPARE(run(folderA, QString()), QStringLiteral("password A"));
        QCOMPARE(run(folderB, QString()), QStringLiteral("password B"));
        QVERIFY(messages.isEmpty());
    }

    // The entries every copy shared before: the first copy that finds no entry of its own takes them
    // over, once, and says so; one that cannot write its own leaves the shared entry in place.
    void sharedEntriesAreTakenOverOnce_data()
    {
        QTest::addColumn<bool>("writesFail");
        QTest::newRow("taken over") << false;
        QTest::newRow("its own entry cannot be written: the shared one stays") << true;
    }
    void sharedEntriesAreTakenOverOnce()
    {
        QFETCH(bool, writesFail);
        FakePlatform platform;
        platform.store.entries.insert(QStringLiteral("RconPassword"), QStringLiteral("shared rcon"));
        const QString home = SavedServers::entryText(QStringLiteral("127.0.0.1:1"), QStringLiteral("shared home"));
        platform.store.entries.insert(QStringLiteral("SavedServer Home"), home);
        platform.store.writesFail = writesFail;
        QTemporaryDir first;
        QTemporaryDir second;
        for (const QTemporaryDir* folder : {&first, &second})
            putFile(QDir(folder->path()).filePath("SavedServers.txt"), "Home\t127.0.0.1:1\r\n");
        {
            Form1 w(platform, first.path());
            w.show();
            QTRY_COMPARE(w.controls().Rconpassword->text(), QStringLiteral("shared rcon"));
            QTRY_VERIFY(!w.passwordsPending());
            QCOMPARE(w.savedServers().find(QStringLiteral("Home"))->password,
                     std::optional<QString>(QStringLiteral("shared home")));
            QCOMPARE(w.controls().LinkState->text().contains(QStringLiteral("took over")), !writesFail);
            if (!writesFail) {
                QCOMPARE(w.controls().LinkState->text(),
                         QStringLiteral("Not connected. This copy took over the stored passwords that every copy "
                                        "shared: RconPassword, saved server Home"));
            }
            platform.store.writesFail = false;
        }
        QCOMPARE(platform.store.entries.contains(QStringLiteral("RconPassword")), writesFail);
        QCOMPARE(platform.store.entries.contains(QStringLiteral("SavedServer Home")), writesFail);
        QCOMPARE(platform.store.entries.value(
                     FolderCredentialStore::entryName(first.path(), QStringLiteral("RconPassword"))),
                 writesFail ? QString() : QStringLiteral("shared rcon"));

        Form1 other(platform, second.path());
        QTRY_VERIFY(!other.passwordsPending());
        QCOMPARE(other.controls().Rconpassword->text(), writesFail ? QStringLiteral("shared rcon") : QString());
        QVERIFY(messages.isEmpty());
    }

    void unreachableStoreWritesNoPassword()
    {
        FakePlatform platform;
        platform.store.setAvailable(false);
        QTemporaryDir dir;
        {
            Form1 w(platform, dir.path());
            QTRY_COMPARE(messages.size(), 1);
            QVERIFY(messages.first().contains(QStringLiteral("credential store")));
            w.controls().Rconpassword->setText(QStringLiteral("typed secret"));
            w.close();
        }
        QCOMPARE(messages.size(), 1); // said once; nothing more at shut-down
        QVERIFY(!fileBytes(dir.filePath("kr3.ini")).contains("secret"));
        QVERIFY(fileBytes(dir.filePath("kr3.ini")).contains("\r\nRconPassword=\r\n"));
    }

    // The program's folder cannot be written: each file is read from the per-user folder when it is
    // there, else from beside the program, and saved in the per-user folder. Nothing beside the
    // program changes, and its old ban list still kicks.
    void filesBesideAReadOnlyProgramAreReadAndKept()
    {
        FakePlatform platform;
        QTemporaryDir program;
        QTemporaryDir user;
        UdpPeer server;
        const QByteArray ini
            = "[Main]\r\nServer=127.0.0.1:" + QByteArray::number(server.port()) + "\r\nVScroll1=45\r\n";
        putFile(program.filePath("kr3.ini"), ini);
        putFile(program.filePath("BAN.txt"), "10.0.0.7\r\n");
        putFile(program.filePath("F1.txt"), "say \"gg\"\r\n");
        {
            Form1 w(platform, user.path(), nullptr, program.path());
            QCOMPARE(w.controls().VScroll1->value(), 45);
            QCOMPARE(items(w.controls().F1), QStringList {"say \"gg\""});
            QCOMPARE(items(w.controls().Bans), QStringList {"10.0.0.7"});

            QTest::mouseClick(w.controls().Command1, Qt::LeftButton);
            w.timer1().stop(); // the test ticks by hand
            const QList<QByteArray> replies {"\"sv_privateClients\" is:\"0\"\n", "\"sv_maxclients\" is:\"8\"\n",
                                             "\"sv_maplist\" is:\"obj/obj_team1\"\n", kStatus};
            for (const QByteArray& reply : replies) {
                const int sent = int(server.received.size());
                w.Timer1_Timer();
                QVERIFY(server.waitForDatagrams(sent + 1));
                const quint64 handled = w.link().datagramsReceived();
                server.replyText(reply);
                QTRY_VERIFY(w.link().datagramsReceived() > handled);
            }
            QVERIFY(w.queue().entries().contains(QStringLiteral("clientkick 1")));
            w.close();
        }
        QVERIFY(messages.isEmpty());
        QCOMPARE(fileBytes(program.filePath("kr3.ini")), ini);
        QCOMPARE(fileBytes(program.filePath("BAN.txt")), QByteArray("10.0.0.7\r\n"));
        QCOMPARE(fileBytes(program.filePath("F1.txt")), QByteArray("say \"gg\"\r\n"));
        QVERIFY(!QFile::exists(program.filePath("F2.txt")));
        QVERIFY(
            fileBytes(user.filePath("kr3.ini")).contains("\r\nServer=127.0.0.1:" + QByteArray::number(server.port())));
        QVERIFY(fileBytes(user.filePath("kr3.ini")).contains("\r\nVScroll1=45\r\n"));
        QCOMPARE(fileBytes(user.filePath("BAN.txt")), QByteArray("10.0.0.7\r\n"));
        QCOMPARE(fileBytes(user.filePath("F1.txt")), QByteArray("say \"gg\"\r\n"));

        // From now on the per-user copies are the ones read.
        putFile(program.filePath("BAN.txt"), "9.9.9.9\r\n");
        Form1 again(platform, user.path(), nullptr, program.path());
        QCOMPARE(items(again.controls().Bans), QStringList {"10.0.0.7"});
    }

    // A list file that exists but cannot be read at start is not replaced by the empty list that the
    // failed read left, even when it can be written by the end of the run.
    void listFileUnreadableAtStartIsLeftAsItWas()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        // A folder standing where BAN.txt is: it exists and cannot be read, even for root.
        QVERIFY(QDir(dir.path()).mkdir("BAN.txt"));
        {
            Form1 w(platform, dir.path());
            QCOMPARE(w.controls().Bans->count(), 0);
            // Whatever held the file lets go of it during the run.
            QVERIFY(QDir(dir.filePath("BAN.txt")).removeRecursively());
            putFile(dir.filePath("BAN.txt"), "10.0.0.1\r\n");
            QTest::keyClicks(w.controls().Text2, QStringLiteral("say \"gg\""));
            QTest::keyClick(w.controls().Text2, Qt::Key_Return);
            w.close();
        }
        QCOMPARE(fileBytes(dir.filePath("BAN.txt")), QByteArray("10.0.0.1\r\n"));
        QCOMPARE(fileBytes(dir.filePath("F1.txt")), QByteArray("say \"gg\"\r\n"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("could not be read at start")), qPrintable(messages.first()));
        QVERIFY(messages.first().split(u'\n').contains(QStringLiteral("BAN.txt")));
        QVERIFY(!messages.first().contains(QStringLiteral("F1.txt")));
    }

    // kr3.ini exists but cannot be read at start. Its values never reached the window, so it is left
    // alone and named at shut-down, and the next start reads it again. Beside a read-only program
    // with no per-user copy yet, a new per-user file would hide it from every later start.
    void settingsFileUnreadableAtStartIsLeftAsItWas_data()
    {
        QTest::addColumn<bool>("besideReadOnlyProgram");
        QTest::newRow("beside a read-only program") << true;
        QTest::newRow("in the settings folder") << false;
    }
    void settingsFileUnreadableAtStartIsLeftAsItWas()
    {
        QFETCH(bool, besideReadOnlyProgram);
        FakePlatform platform;
        QTemporaryDir program;
        QTemporaryDir user;
        const QString held = (besideReadOnlyProgram ? program : user).filePath("kr3.ini");
        const QString fallback = besideReadOnlyProgram ? program.path() : QString();
        const QByteArray old = "[Main]\r\nServer=10.0.0.1:12203\r\nVScroll1=45\r\n";
        // A folder standing where the file is: it exists and cannot be read, even for root.
        QVERIFY(QDir().mkdir(held));
        {
            Form1 w(platform, user.path(), nullptr, fallback);
            w.show();
            QCOMPARE(w.controls().Server->text(), QString());
            QTest::keyClicks(w.controls().Server, QStringLiteral("10.0.0.9:12203"));
            // Whatever held the file lets go of it during the run.
            QVERIFY(QDir(held).removeRecursively());
            putFile(held, old);
            w.close();
        }
        QCOMPARE(fileBytes(held), old);
        if (besideReadOnlyProgram)
            QVERIFY2(!QFile::exists(user.filePath("kr3.ini")), "a new per-user file hides the old one");
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("could not be read at start")), qPrintable(messages.first()));
        QVERIFY(messages.first().split(u'\n').contains(QStringLiteral("kr3.ini")));

        Form1 again(platform, user.path(), nullptr, fallback);
        QCOMPARE(again.controls().Server->text(), QStringLiteral("10.0.0.1:12203"));
        QCOMPARE(again.controls().VScroll1->value(), 45);
    }

    // After the first failed write to the store the others are not tried, but each changed password
    // that did not reach the store is named; the file holds none of them.
    void everyPasswordNotStoredIsNamedAtShutDown()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        platform.store.entries.insert(FolderCredentialStore::entryName(dir.path(), QStringLiteral("RconPassword")),
                                      QStringLiteral("old rcon"));
        platform.store.entries.insert(FolderCredentialStore::entryName(dir.path(), QStringLiteral("MatchPassword")),
                                      QStringLiteral("old match"));
        {
            Form1 w(platform, dir.path());
            QTRY_COMPARE(w.controls().Rconpassword->text(), QStringLiteral("old rcon"));
            QTRY_COMPARE(w.controls().MatchPassword->text(), QStringLiteral("old match"));
            for (QLineEdit* box : {w.controls().Rconpassword, w.controls().MatchPassword}) {
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, QStringLiteral("new one"));
            }
            platform.store.setAvailable(false); // the store goes away during the run
            w.close();
        }
        QCOMPARE(messages.size(), 1);
        const QStringList lines = messages.first().split(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("RconPassword")) && lines.contains(QStringLiteral("MatchPassword")),
                 qPrintable(messages.first()));
        QVERIFY(!lines.contains(QStringLiteral("Password")));
        QVERIFY(!lines.contains(QStringLiteral("sv_privatePassword")));
        QVERIFY(!fileBytes(dir.filePath("kr3.ini")).contains("new one"));
        QCOMPARE(
            platform.store.entries.value(FolderCredentialStore::entryName(dir.path(), QStringLiteral("MatchPassword"))),
            QStringLiteral("old match"));
    }

    void failedSaveIsReportedOnce()
    {
        FakePlatform platform;
        QTemporaryDir dir;
        {
            Form1 w(platform, dir.path());
            // Folders standing where the files go make their saves fail, even for root.
            QVERIFY(QFile::remove(dir.filePath("kr3.ini")));
            QVERIFY(QDir(dir.path()).mkdir("kr3.ini"));
            QVERIFY(QDir(dir.path()).mkdir("BAN.txt"));
            w.controls().Bans->addItem(QStringLiteral("1.2.3.4"));
            w.close();
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("kr3.ini\nBAN.txt")), qPrintable(messages.first()));
        QVERIFY(!messages.first().contains(QStringLiteral("F1.txt")));
        QCOMPARE(fileBytes(dir.filePath("F1.txt")), QByteArray());
    }

    // The program shows the folded window before it makes the panel the fold hides; once made, the
    // panel holds what it would have held had it been made with the window, and Tab still walks
    // every box in the same order.
    void panelMadeAfterTheFirstPaintHoldsWhatItWouldHaveHeld()
    {
        QTemporaryDir dir;
        FakePlatform eagerPlatform;
        fillEverySetting(dir.path(), eagerPlatform.store);
        Form1 eager(eagerPlatform, dir.path());
        eager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&eager));
        QTRY_VERIFY(!eager.passwordsPending());
        // A second copy in the folder would find the player records in use and say so in its console.
        eager.playerRecords()->close();

        FakePlatform platform;
        fillEverySetting(dir.path(), platform.store);
        Form1 w(platform, dir.path(), nullptr, {}, Form1::PanelBuild::AfterFirstPaint);
        QVERIFY(!w.panelBuilt());
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Rotation")));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Server"))->text(), QStringLiteral("10.0.0.1:12203"));
        QCOMPARE(w.outerWidth(), eager.outerWidth());
        // The player records open with the panel; what a server showed before waits for them.
        QVERIFY(!w.playerRecords()->isOpen());
        w.playerRecords()->recordTable(QStringLiteral("early"),
                                       {{QStringLiteral("Early^1Bird"), QStringLiteral("10.0.0.7")}},
                                       QDateTime::currentDateTimeUtc());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.panelBuilt());
        QVERIFY(w.playerRecords()->isWritable());
        QCOMPARE(w.playerRecords()->search(QStringLiteral("earlybird")).value(0).server, QStringLiteral("early"));
        QTRY_VERIFY(!w.passwordsPending());
        QCOMPARE(w.controls().MatchPassword->text(), QStringLiteral("matchpw"));
        QCOMPARE(describeWindow(w), describeWindow(eager));

        // Unfolded, the panel is on the screen as in a window that made it at once.
        QTest::mouseClick(w.controls().Command3, Qt::LeftButton);
        QTest::mouseClick(eager.controls().Command3, Qt::LeftButton);
        QCOMPARE(w.outerWidth(), 18525);
        QVERIFY(w.controls().Rotation->isVisible());
        QCOMPARE(describeWindow(w), describeWindow(eager));
    }

    // Closed before its panel was made (at once after start, say), the window writes back what it
    // read: nothing the user stored is lost.
    void windowClosedBeforeItsPanelLosesNothing()
    {
        QTemporaryDir dir;
        FakePlatform platform;
        fillEverySetting(dir.path(), platform.store);
        const QStringList files {QStringLiteral("F1.txt"), QStringLiteral("F2.txt"), QStringLiteral("F3.txt"),
                                 QStringLiteral("MessageRotator.txt"), QStringLiteral("BAN.txt")};
        QList<QByteArray> before;
        for (const QString& file : files)
            before << fileBytes(dir.filePath(file));
        {
            Form1 w(platform, dir.path(), nullptr, {}, Form1::PanelBuild::AfterFirstPaint);
            QVERIFY(!w.panelBuilt());
            w.close();
        }
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(fileBytes(dir.filePath(files[i])), before[i]);
        const QByteArray ini = fileBytes(dir.filePath(QStringLiteral("kr3.ini")));
        for (const char* kept : {"Server=10.0.0.1:12203", "AmountPrivate=4", "Check1=1", "VScroll1=35", "VScroll2=7",
                                 "VScroll3=45", "VScroll4=410", "Check2=1"})
            QVERIFY2(ini.contains(kept), kept);
        // The password the file held moved to the store, as at any close; the stored one stays.
        QCOMPARE(platform.store.entries.value(FolderCredentialStore::entryName(dir.path(), QStringLiteral("Password"))),
                 QStringLiteral("lockpw"));
        QCOMPARE(
            platform.store.entries.value(FolderCredentialStore::entryName(dir.path(), QStringLiteral("MatchPassword"))),
            QStringLiteral("matchpw"));
    }

    // Go pressed, or a command entered, on the folded window before its panel is made does what it
    // would a moment later: the handlers are made with the panel, and the press is not dropped.
    void pressedBeforeThePanelIsMadeIsNotLost_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("byAccessibility");
        QTest::newRow("Go clicked as the window shows") << "Command1" << true << false;
        QTest::newRow("Go pressed by an assistive tool, window not painted") << "Command1" << false << true;
        QTest::newRow("command typed and entered as the window shows") << "Text1" << true << false;
    }
    void pressedBeforeThePanelIsMadeIsNotLost()
    {
        QFETCH(QString, control);
        QFETCH(bool, shown);
        QFETCH(bool, byAccessibility);
        QTemporaryDir dir;
        FakePlatform platform;
        UdpPeer server;
        putFile(dir.filePath("kr3.ini"), "[Main]\r\nServer=127.0.0.1:" + QByteArray::number(server.port()) + "\r\n");
        Form1 w(platform, dir.path(), nullptr, {}, Form1::PanelBuild::AfterFirstPaint);
        if (shown)
            w.show();
        auto* target = w.findChild<QWidget*>(control);
        QVERIFY(!w.panelBuilt());
        if (byAccessibility) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(target);
            QVERIFY(button && button->actionInterface());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else if (auto* box = qobject_cast<QLineEdit*>(target)) {
            QTest::keyClicks(box, QStringLiteral("status"));
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            QTest::mouseClick(target, Qt::LeftButton);
        }
        if (control == QLatin1String("Command1"))
            QTRY_VERIFY(w.timer1().isActive());
        else
            QVERIFY(w.queue().entries().contains(QStringLiteral("status")));
        QVERIFY(w.panelBuilt());
    }

    // Closed before its panel was made, the window starts nothing afterwards: the credential store
    // is not asked (a locked one would ask the user to unlock it for a program that has gone) and no
    // notice about the hotkeys comes up for a window that is no longer there.
    void windowClosedBeforeItsPanelStartsNothingAfterwards()
    {
        QTemporaryDir dir;
        FakePlatform platform;
        platform.hotkeys = false;
        platform.store.holdAnswers = true;
        fillEverySetting(dir.path(), platform.store);
        Form1 w(platform, dir.path(), nullptr, {}, Form1::PanelBuild::AfterFirstPaint);
        w.show();
        w.close();
        QTest::qWait(300); // past the time at which the panel would be made at the latest
        QCOMPARE(platform.store.heldReads(), 0);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QVERIFY(!w.keyStroke().isActive());
    }
};

QTEST_MAIN(TestForm1Settings)
#include "tst_form1_settings.moc"
